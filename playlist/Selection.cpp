#include "playlist/Playlist.h"
#include "shell/Painel.h"

namespace player {

// PlayList selection handling and removal by double-click.
void wireSelection(Painel&) {}

}  // namespace player

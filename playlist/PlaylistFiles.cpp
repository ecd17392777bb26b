#include "playlist/Playlist.h"
#include "shell/Painel.h"

namespace player {

// M3L files: SaveList and LoadList.
void wirePlaylistFiles(Painel&) {}

}  // namespace player

#include "playlist/Playlist.h"
#include "shell/Painel.h"

namespace player {

// UpList, DownList and the re-synchronisation tick of ListTimer.
void wireReordering(Painel&) {}

}  // namespace player

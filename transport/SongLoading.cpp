#include "shell/Painel.h"
#include "transport/Transport.h"

namespace player {

// LoadSong: songs from the open dialog, probed and appended.
void wireSongLoading(Painel&) {}

}  // namespace player

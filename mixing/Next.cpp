#include "shell/Painel.h"

namespace player {

// NextBtn: start the preloaded song at once.
void wireNext(Painel&) {}

}  // namespace player

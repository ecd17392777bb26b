#include "shell/Painel.h"

namespace player {

// The auto-mix: MixTimer's tick and the mixer's input-finished notification.
void wireAutoMix(Painel&) {}

}  // namespace player

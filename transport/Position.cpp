#include "shell/Painel.h"
#include "transport/Transport.h"

namespace player {

// The 200 ms position tick, the clock and seeking with Slider1.
void wirePosition(Painel&) {}

}  // namespace player

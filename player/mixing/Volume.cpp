#include <cmath>

#include "player/shell/Painel.h"

namespace player {

void wireVolume(Painel& p) {
    p.Volume.onChange = [&p] {
        int32_t v = p.Volume.value();
        p.WaveMixer.setVolume(v);
        // Rounded to nearest, halves to even.
        p.MeterVol.setProgress(static_cast<int>(std::nearbyint(static_cast<double>(v) / 32768.0 * 100.0)));
    };
}

}  // namespace player

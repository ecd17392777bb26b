/*
 * Makes the four mix time LEDs act as one choice: a click on a dim one lights it alone and stores
 * its time in MixTime, and a click that leaves none lit falls back to kDesignMixTime.
 */
#include "player/mixing/Mixing.h"

#include <algorithm>

#include "player/shell/Painel.h"

namespace player {

namespace {
struct MixLed {
    kit::LEDX* led;
    int16_t ms;
};

std::array<MixLed, 4> mixLeds(Painel& p) {
    return {
        {{&p.AMLedOff, kMixTimes[0]}, {&p.AMLed1, kMixTimes[1]}, {&p.AMLed2, kMixTimes[2]}, {&p.AMLed3, kMixTimes[3]}}};
}
}  // namespace

bool isMixTime(int64_t ms) { return std::find(kMixTimes.begin(), kMixTimes.end(), ms) != kMixTimes.end(); }

// Null when no LED stands for ms.
kit::LEDX* mixTimeLed(Painel& p, int64_t ms) {
    for (auto& m : mixLeds(p))
        if (m.ms == ms) return m.led;
    return nullptr;
}

// A MixTime that matches no LED leaves the colours as they are.
void lightMixTimeLed(Painel& p) {
    for (auto& m : mixLeds(p))
        if (m.ms == p.MixTime) {
            for (auto& other : mixLeds(p)) other.led->setLedColor(other.led == m.led ? kMixLedLit : kMixLedDim);
            return;
        }
}

void wireMixTime(Painel& p) {
    for (auto& m : mixLeds(p))
        m.led->onClick = [&p, m] {
            if (m.led->ledColor() == kMixLedDim) {
                p.MixTime = m.ms;
                for (auto& other : mixLeds(p)) other.led->setLedColor(other.led == m.led ? kMixLedLit : kMixLedDim);
            } else {
                m.led->setLedColor(kMixLedDim);
                bool allDim = true;
                for (auto& other : mixLeds(p)) allDim = allDim && other.led->ledColor() == kMixLedDim;
                if (allDim) {
                    // The result is used unchecked, so kDesignMixTime must be one of kMixTimes.
                    // Clicking that LED while it alone is lit dims it and lights it again.
                    mixTimeLed(p, kDesignMixTime)->setLedColor(kMixLedLit);
                    p.MixTime = kDesignMixTime;
                }
            }
        };
}

}  // namespace player

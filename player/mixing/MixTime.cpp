#include "player/mixing/Mixing.h"
#include "player/shell/Painel.h"

namespace player {

namespace {
constexpr kit::Color kLit = kMixLedLit, kDim = kMixLedDim;

struct MixLed {
    kit::LEDX* led;
    int16_t ms;
};

std::array<MixLed, 4> mixLeds(Painel& p) {
    return {{{&p.AMLedOff, 280}, {&p.AMLed1, 1000}, {&p.AMLed2, 2500}, {&p.AMLed3, 3500}}};
}
}  // namespace

bool isMixTime(int64_t ms) { return ms == 280 || ms == 1000 || ms == 2500 || ms == 3500; }

kit::LEDX* mixTimeLed(Painel& p, int64_t ms) {
    for (auto& m : mixLeds(p))
        if (m.ms == ms) return m.led;
    return nullptr;
}

void lightMixTimeLed(Painel& p) {
    for (auto& m : mixLeds(p))
        if (m.ms == p.MixTime) {
            for (auto& other : mixLeds(p)) other.led->setLedColor(other.led == m.led ? kLit : kDim);
            return;
        }
}

void wireMixTime(Painel& p) {
    for (auto& m : mixLeds(p))
        m.led->onClick = [&p, m] {
            if (m.led->ledColor() == kDim) {
                p.MixTime = m.ms;
                for (auto& other : mixLeds(p)) other.led->setLedColor(other.led == m.led ? kLit : kDim);
            } else {
                m.led->setLedColor(kDim);
                bool allDim = true;
                for (auto& other : mixLeds(p)) allDim = allDim && other.led->ledColor() == kDim;
                if (allDim) {
                    p.AMLed2.setLedColor(kLit);
                    p.MixTime = 2500;
                }
            }
        };
}

}  // namespace player

#include "shell/Painel.h"

namespace player {

// The pitch slider, its read-out and the reset button.
void wirePitch(Painel& p) {
    p.SliderP.onChange = [&p] {
        p.PitchChanged = true;
        p.Pitch[p.ActiveDeck]->setAmount(static_cast<float>(p.SliderP.value()));
    };
}

}  // namespace player

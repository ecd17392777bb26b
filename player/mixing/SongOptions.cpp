/*
 * Turns clicks on the option LEDs into changes of Painel::Options, then repaints the LEDs from
 * those options and passes the change on to the analysis and the held song.
 */
#include <cstddef>

#include "player/mixing/Mixing.h"
#include "player/shell/Painel.h"
#include "player/shell/StateColors.h"

namespace player {

namespace {
void light(kit::LEDX& led, bool on) { led.setLedColor(on ? kOptionLedLit : kOptionLedDim); }

void optionsChanged(Painel& p) {
    showSongOptions(p);
    // Songs were not analysed while every option was off.
    wantAnalyses(p);
    // Uses only analyses already found; for one that comes later, analysesArrived makes this same
    // call again.
    prepareHeldSong(p);
}
}  // namespace

void showSongOptions(Painel& p) {
    light(p.SkipSilenceLed, p.Options.skipSilence);
    // LED k stands for the Levelling value numbered k, here and in the click handler, so both
    // orders must match.
    for (size_t k = 0; k < p.LevelLed.size(); ++k) light(p.LevelLed[k], static_cast<size_t>(p.Options.level) == k);
    // A pre-amp from Mix.inf between the steps lights none.
    for (size_t k = 0; k < p.PreampLed.size(); ++k) light(p.PreampLed[k], p.Options.preampDb == kPreampSteps[k]);
}

void wireSongOptions(Painel& p) {
    p.SkipSilenceLed.onClick = [&p] {
        p.Options.skipSilence = !p.Options.skipSilence;
        optionsChanged(p);
    };
    for (size_t k = 0; k < p.LevelLed.size(); ++k)
        p.LevelLed[k].onClick = [&p, k] {
            p.Options.level = static_cast<Levelling>(k);
            optionsChanged(p);
        };
    for (size_t k = 0; k < p.PreampLed.size(); ++k)
        p.PreampLed[k].onClick = [&p, k] {
            p.Options.preampDb = kPreampSteps[k];
            optionsChanged(p);
        };
}

}  // namespace player

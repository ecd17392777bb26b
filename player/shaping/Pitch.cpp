/*
 * Applies the pitch slider's value and shows it. A press turns the strip that otherwise shows the
 * volume into a pitch read-out with three LEDs, a change sends the amount to the active deck alone
 * and redraws the read-out, and a release brings the volume display back. PitchChanged links the
 * three: a change sets it, a press consults it and a release clears it.
 */
#include <cstdlib>
#include <string>

#include "player/shell/Painel.h"

namespace player {

namespace {
constexpr kit::Color kMinusLit = 0x000000FF, kMinusDim = 0x00000080;
constexpr kit::Color kCentreLit = 0x00FFFF00, kCentreDim = 0x00808000;
constexpr kit::Color kPlusLit = 0x000000FF, kPlusDim = 0x00000080;

// INDIC's caption and the three LEDs for slider value v.
void readOut(Painel& p, int v) {
    // Counts whole steps of five: 12 gives 2 and "PITCH +02". The slider ends at 20, which gives
    // 4, so one digit after the 0 is enough.
    std::string k = std::to_string(std::abs(v) / 5);
    std::string caption;
    if (v <= -5)
        caption = "PITCH -0" + k;
    else if (v < 0)
        caption = "PITCH  -";
    else if (v == 0)
        caption = "PITCH  0";
    else if (v <= 4)
        caption = "PITCH  +";
    else
        caption = "PITCH +0" + k;
    p.INDIC.setCaption(caption);
    p.LED1.setLedColor(v < 0 ? kMinusLit : kMinusDim);
    p.LED2.setLedColor(v == 0 ? kCentreLit : kCentreDim);
    p.LED3.setLedColor(v > 0 ? kPlusLit : kPlusDim);
}

void changed(Painel& p) {
    p.PitchChanged = true;
    int v = p.SliderP.value();
    p.Pitch[p.ActiveDeck]->setAmount(static_cast<float>(v));
    readOut(p, v);
}

// Floor division, so that -1 / 5 is -1 as the read-out rule counts it.
int floorDiv5(int v) { return v >= 0 ? v / 5 : -((-v + 4) / 5); }

void pressed(Painel& p) {
    int v = p.SliderP.value();
    if (v == 0) {
        p.LED2.setLedColor(kCentreLit);
        p.INDIC.setCaption("PITCH  0");
    }
    // Values 1 to 4 floor to 0 and skip this, which is why the branch below sets their caption and
    // LED itself.
    if (floorDiv5(v) != 0 && !p.PitchChanged) readOut(p, v);
    if (v >= 1 && v <= 4) {
        p.INDIC.setCaption("PITCH  +");
        p.LED3.setLedColor(kPlusLit);
    } else if (v >= -4 && v <= -1) {
        p.INDIC.setCaption("PITCH  -");
        p.LED1.setLedColor(kMinusLit);
    }
    p.INDIC.setLedColor(0x00FFFF00);
    for (kit::LEDX* led : {&p.LED1, &p.LED2, &p.LED3}) led->setVisible(true);
    p.MeterVol.setVisible(false);
}

void released(Painel& p) {
    p.INDIC.setCaption("VOLUME");
    p.INDIC.setLedColor(0x0000FFFF);
    for (kit::LEDX* led : {&p.LED1, &p.LED2, &p.LED3}) led->setVisible(false);
    p.MeterVol.setVisible(true);
    p.PitchChanged = false;
}
}  // namespace

// The pitch slider, its read-out and the reset button.
void wirePitch(Painel& p) {
    p.SliderP.onChange = [&p] { changed(p); };
    p.SliderP.onPress = [&p] { pressed(p); };
    p.SliderP.onRelease = [&p] { released(p); };
    p.Command2.onMouseDown = [&p] { p.Command2.setBackColor(0x00808080); };
    p.Command2.onMouseUp = [&p] { p.Command2.setBackColor(0x00C0C0C0); };
    // A click on the button brings no slider release, so the timer's tick does the release's work
    // and then switches itself off.
    p.Command2.onClick = [&p] {
        p.SliderP.setValue(0);
        p.TimerDelay.setEnabled(true);
    };
    p.TimerDelay.onTick = [&p] {
        released(p);
        p.TimerDelay.setEnabled(false);
    };
}

}  // namespace player

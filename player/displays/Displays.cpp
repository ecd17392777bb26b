/*
 * Connects the panel's switches, spins and LEDs to the analyser MMSpectrum1 and chooses which
 * display the connector feeds. wireDisplays installs the handlers; each edit goes from a control
 * into the analyser, and for the doubling and stepping spins the value the analyser then holds
 * goes back into the spin. The colour of MMLEDX6 is shared state: edits turn it to kChanged, and
 * ApplySpectrumDefaults reads it to decide what a click does. At start-up restoreSpectrumLeds and
 * attachStoredDisplay rebuild the same state from the saved values.
 */
#include "player/displays/Displays.h"

#include "player/shell/Painel.h"
#include "player/shell/StateColors.h"

namespace player {

namespace {
constexpr kit::Color kChanged = kDefaultLedChanged, kDefaults = kDefaultLedAtDefaults;
constexpr kit::Color kOff = kPanelLedOff, kOn = kPanelLedOn;

using Slot = kit::Connector::Slot;

void show(kit::DisplayX& d) {
    d.setEnabled(true);
    d.setVisible(true);
}

void hide(kit::DisplayX& d) {
    d.setEnabled(false);
    d.setVisible(false);
}

// Members of a toggle LED's state.
void applyLed(Painel& p, int led, bool on) {
    auto& s = p.MMSpectrum1;
    switch (led) {
        case 1:
            s.drawGrid = on;
            break;
        case 2:
            // LED 2 works in reverse: lit means both plain styles off. The spot height is read
            // back from the style just set, so it must come after it: 1 when lit, 2 when the plain
            // style holds.
            s.plainStyle1 = !on;
            s.setPlainStyle2(!on);
            s.spotHeight = s.plainStyle2() ? 2 : 1;
            break;
        case 3:
            s.drawInactive = on;
            break;
        case 4:
            s.logAmp = on;
            break;
        case 5:
            s.drawPeaks = on;
            break;
    }
    // Plain members were written directly, so the analyser is touched once at the end, as in the
    // other handlers that do this; rules B and C use setters alone and leave it out.
    s.touch();
}

// led must be 1 to 5. Entry 0 is a null filler that lets the index match the number in the LED's
// name.
kit::LEDX& toggleLed(Painel& p, int led) {
    kit::LEDX* leds[6] = {nullptr, &p.MMLEDX1, &p.MMLEDX2, &p.MMLEDX3, &p.MMLEDX4, &p.MMLEDX5};
    return *leds[led];
}

// Rule B: double or halve what the analyser holds, then show what it took.
void doubling(Painel& p, kit::LEDSpinX& spin, bool up, bool fft) {
    p.MMLEDX6.setLedColor(kChanged);
    auto& s = p.MMSpectrum1;
    // The analyser's value is the base, not the spin's. From 64, up asks for 128 and down for 32;
    // halving is an integer division, so down from 1 asks for 0.
    int32_t n = fft ? s.fftLength() : s.horizontalScale();
    int32_t v = up ? 2 * n : n / 2;
    if (fft)
        s.setFftLength(v);
    else
        s.setHorizontalScale(v);
    // Read back after the set, so the spin shows what the analyser holds and not what was asked
    // for.
    spin.setValue(fft ? s.fftLength() : s.horizontalScale());
}
}  // namespace

// Position 0 feeds and shows the analyser, 1 the two meters with the level, 2 the oscilloscope.
// Each case also empties the slots of the other displays and hides them, so a new display has to
// be added to all the cases. Any other position leaves the displays as they are, but MMLEDX6 has
// turned to kChanged by then.
void SelectDisplay(Painel& p) {
    p.MMLEDX6.setLedColor(kChanged);
    auto& c = p.MMConnectorX1;
    switch (p.MMSwitchX1.position()) {
        case 0:
            c.setControl(Slot::SpectrumSlot, "MMSpectrum1");
            for (auto s : {Slot::Meter1Slot, Slot::Meter2Slot, Slot::LevelSlot, Slot::OscopeSlot}) c.setControl(s, "");
            show(p.MMSpectrum1);
            hide(p.MMMeterX1);
            hide(p.MMMeterX2);
            hide(p.MMLevelX1);
            hide(p.MMOscopeX1);
            break;
        case 1:
            c.setControl(Slot::Meter1Slot, "MMMeterX1");
            c.setControl(Slot::Meter2Slot, "MMMeterX2");
            c.setControl(Slot::LevelSlot, "MMLevelX1");
            c.setControl(Slot::SpectrumSlot, "");
            c.setControl(Slot::OscopeSlot, "");
            show(p.MMMeterX1);
            show(p.MMMeterX2);
            show(p.MMLevelX1);
            hide(p.MMSpectrum1);
            hide(p.MMOscopeX1);
            break;
        case 2:
            c.setControl(Slot::OscopeSlot, "MMOscopeX1");
            for (auto s : {Slot::SpectrumSlot, Slot::Meter1Slot, Slot::Meter2Slot, Slot::LevelSlot})
                c.setControl(s, "");
            show(p.MMOscopeX1);
            hide(p.MMSpectrum1);
            hide(p.MMMeterX1);
            hide(p.MMMeterX2);
            hide(p.MMLevelX1);
            break;
        default:
            break;
    }
}

// Goes by SavedDisplay, not by the switch. Unlike SelectDisplay it only fills the slots and
// enables the controls: it empties no slot, changes no visibility and leaves MMLEDX6 alone.
void attachStoredDisplay(Painel& p) {
    auto& c = p.MMConnectorX1;
    switch (p.SavedDisplay) {
        case 0:
            c.setControl(Slot::SpectrumSlot, "MMSpectrum1");
            p.MMSpectrum1.setEnabled(true);
            break;
        case 1:
            c.setControl(Slot::Meter1Slot, "MMMeterX1");
            c.setControl(Slot::Meter2Slot, "MMMeterX2");
            c.setControl(Slot::LevelSlot, "MMLevelX1");
            p.MMMeterX1.setEnabled(true);
            p.MMMeterX2.setEnabled(true);
            p.MMLevelX1.setEnabled(true);
            break;
        case 2:
            c.setControl(Slot::OscopeSlot, "MMOscopeX1");
            p.MMOscopeX1.setEnabled(true);
            break;
        default:
            break;
    }
}

void restoreSpectrumLeds(Painel& p) {
    for (int led = 1; led <= 5; ++led) {
        // SavedLeds counts from 0 and the LEDs from 1, so LED 5 is entry 4. Any value but zero
        // means lit.
        bool on = p.SavedLeds[led - 1] != 0;
        applyLed(p, led, on);
        toggleLed(p, led).setLedColor(on ? kOn : kOff);
    }
    // The spins must hold their restored values by now, as they are what gets written.
    writeSpinsToAnalyser(p);
}

// Goes from the spins to the analyser only; nothing is read back, so the spins keep their values
// whatever the setters store.
void writeSpinsToAnalyser(Painel& p) {
    auto& s = p.MMSpectrum1;
    s.decay = p.MMLEDSpin1.value();
    s.setFftLength(p.MMLEDSpin2.value());
    s.setVerticalScale(p.MMLEDSpin3.value());
    s.peakDelay = p.MMLEDSpin4.value();
    s.peaks = p.MMLEDSpin5.value();
    s.setHorizontalScale(p.MMLEDSpin6.value());
    s.refFrequency = p.MMLEDSpin7.value();
    s.peakSpeed = p.MMLEDSpin8.value();
    s.touch();
}

void ApplySpectrumDefaults(Painel& p) {
    // With MMLEDX6 in any other colour, a click only turns it to kChanged and alters no setting;
    // the next click then gets past this test and applies the defaults.
    if (p.MMLEDX6.ledColor() != kChanged) {
        p.MMLEDX6.setLedColor(kChanged);
        return;
    }
    p.MMLEDSpin1.setValue(8);
    p.MMLEDSpin2.setValue(64);
    p.MMLEDSpin3.setValue(40);
    p.MMLEDSpin4.setValue(18);
    p.MMLEDSpin5.setValue(1);
    p.MMLEDSpin6.setValue(1);
    p.MMLEDSpin7.setValue(1000);
    p.MMLEDSpin8.setValue(20);
    // The code below does not write window, gain, kind and decayMode itself; the rule D handlers
    // copy them from these switches.
    p.MMSwitch2.setPosition(1);
    p.MMSwitch4.setPosition(1);
    p.MMSwitch1.setPosition(3);
    p.MMSwitch3.setPosition(1);
    p.MMSwitchX1.setPosition(0);
    // These colours, the factoryOn table in wireDisplays and the members written below describe
    // one state: LEDs 2, 3 and 4 lit, 1 and 5 off. Change them together.
    p.MMLEDX1.setLedColor(kOff);
    p.MMLEDX2.setLedColor(kOn);
    p.MMLEDX3.setLedColor(kOn);
    p.MMLEDX4.setLedColor(kOn);
    p.MMLEDX5.setLedColor(kOff);
    // Set after the spins and switches, whose handlers turn this LED to kChanged.
    p.MMLEDX6.setLedColor(kDefaults);
    writeSpinsToAnalyser(p);
    auto& s = p.MMSpectrum1;
    s.drawGrid = false;
    s.plainStyle1 = false;
    s.setPlainStyle2(false);
    s.spotHeight = 1;
    s.drawInactive = true;
    s.logAmp = true;
    s.drawPeaks = false;
    s.touch();
}

void wireDisplays(Painel& p) {
    p.MMSwitchX1.onChange = [&p] { SelectDisplay(p); };
    auto& s = p.MMSpectrum1;

    // Rule A: copying spins.
    auto copying = [&p](kit::LEDSpinX& spin, int kit::SpectrumX::*member) {
        // member is copied because the parameter is gone once copying returns; spin refers to the
        // panel's own control, so the panel must outlive the handler.
        spin.onChange = [&p, &spin, member] {
            p.MMLEDX6.setLedColor(kChanged);
            p.MMSpectrum1.*member = spin.value();
            p.MMSpectrum1.touch();
        };
    };
    copying(p.MMLEDSpin1, &kit::SpectrumX::decay);
    copying(p.MMLEDSpin4, &kit::SpectrumX::peakDelay);
    copying(p.MMLEDSpin5, &kit::SpectrumX::peaks);
    copying(p.MMLEDSpin7, &kit::SpectrumX::refFrequency);
    copying(p.MMLEDSpin8, &kit::SpectrumX::peakSpeed);

    // Rule B.
    p.MMLEDSpin2.onUpPressed = [&p] { doubling(p, p.MMLEDSpin2, true, true); };
    p.MMLEDSpin2.onDownPressed = [&p] { doubling(p, p.MMLEDSpin2, false, true); };
    p.MMLEDSpin6.onUpPressed = [&p] { doubling(p, p.MMLEDSpin6, true, false); };
    p.MMLEDSpin6.onDownPressed = [&p] { doubling(p, p.MMLEDSpin6, false, false); };

    // Rule C: steps of 1 below 10, of 10 above.
    p.MMLEDSpin3.onUpPressed = [&p, &s] {
        p.MMLEDX6.setLedColor(kChanged);
        int v = s.verticalScale();
        // 9 goes to 10, then 20; 15 goes to 25.
        s.setVerticalScale(v < 10 ? v + 1 : v + 10);
        p.MMLEDSpin3.setValue(s.verticalScale());
    };
    p.MMLEDSpin3.onDownPressed = [&p, &s] {
        p.MMLEDX6.setLedColor(kChanged);
        int v = s.verticalScale();
        // At exactly 10 the step down is 1, so 20 goes to 10, then 9. Off the tens it can jump
        // below 10: 15 goes to 5.
        s.setVerticalScale(v > 10 ? v - 10 : v - 1);
        p.MMLEDSpin3.setValue(s.verticalScale());
    };

    // Rule D: switches.
    auto switching = [&p](kit::SwitchX& sw, int kit::SpectrumX::*member) {
        sw.onChange = [&p, &sw, member] {
            p.MMLEDX6.setLedColor(kChanged);
            p.MMSpectrum1.*member = sw.position();
            p.MMSpectrum1.touch();
        };
    };
    switching(p.MMSwitch2, &kit::SpectrumX::window);
    switching(p.MMSwitch1, &kit::SpectrumX::kind);
    switching(p.MMSwitch4, &kit::SpectrumX::gain);
    switching(p.MMSwitch3, &kit::SpectrumX::decayMode);

    // Rule E: toggle LEDs; the factory state of each.
    const bool factoryOn[6] = {false, false, true, true, true, false};
    for (int led = 1; led <= 5; ++led) {
        bool factory = factoryOn[led];
        // led and factory are copied, so each handler keeps the values of its own pass through the
        // loop.
        toggleLed(p, led).onClick = [&p, led, factory] {
            bool on = toggleLed(p, led).ledColor() == kOff;  // the click switches it on
            // Going back to the factory state does not clear the mark: LED 1 clicked on turns
            // MMLEDX6 to kChanged, and clicked off again leaves it so.
            if (on != factory) p.MMLEDX6.setLedColor(kChanged);
            applyLed(p, led, on);
            toggleLed(p, led).setLedColor(on ? kOn : kOff);
        };
    }
    p.MMLEDX6.onClick = [&p] { ApplySpectrumDefaults(p); };
}

}  // namespace player

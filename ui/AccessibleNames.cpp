/*
 * Answers what a control should be called for assistive tools when its own caption or tooltip does
 * not say. A table built on first use maps a control's design name to a Naming, which holds either
 * a fixed name or the design name of a label to borrow the caption from. A caller looks up the
 * entry with namingOf(), then passes its label to labelCaption() and its own words to
 * translated(). The table keeps untranslated text and label names, never finished captions, so
 * both are resolved at the moment of asking. Two further helpers classify LEDs by colour and by
 * name.
 */
#include "ui/AccessibleNames.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "ui/Views.h"

namespace ui::a11y {

namespace {
// The table below indexes this array directly: entry 0 for the silence LED, 2 to 4 for the level
// LEDs and 6 to 10 for the pre-amp LEDs. Inserting or removing an entry shifts the captions of the
// LEDs after it.
const char* const kOptionLabels[] = {"OptionLabel(0)", "OptionLabel(1)", "OptionLabel(2)", "OptionLabel(3)",
                                     "OptionLabel(4)", "OptionLabel(5)", "OptionLabel(6)", "OptionLabel(7)",
                                     "OptionLabel(8)", "OptionLabel(9)", "OptionLabel(10)"};

// Keys are design names and must match a control's name() exactly, including case and any index in
// brackets. The map is constant once built and lives until the program ends, so pointers to its
// entries stay valid.
const std::map<std::string, Naming>& namings() {
    // The lambda runs once, on the first call, because the repeated families of controls are
    // easier to add in loops than in the initializer. QT_TRANSLATE_NOOP only marks a text for the
    // translation tools and leaves the source text in the table, so building it early does not fix
    // the language.
    static const std::map<std::string, Naming> table = [] {
        std::map<std::string, Naming> t = {
            {"MMPanelX1(1)",
             {.name = QT_TRANSLATE_NOOP("Accessible", "LED display"),
              .what = QT_TRANSLATE_NOOP("Accessible", "a click switches the mini size")}},
            {"MMPanelX1(0)", {.name = QT_TRANSLATE_NOOP("Accessible", "Equalizer")}},
            {"SongLabel", {.what = QT_TRANSLATE_NOOP("Accessible", "Song")}},
            {"LblPosition", {.what = QT_TRANSLATE_NOOP("Accessible", "Elapsed time")}},
            {"LblTempTot", {.what = QT_TRANSLATE_NOOP("Accessible", "Total time")}},
            {"INDIC", {.what = QT_TRANSLATE_NOOP("Accessible", "Volume or pitch")}},
            {"ClockLabel", {.what = QT_TRANSLATE_NOOP("Accessible", "Time of day")}},
            {"MeterVol", {.name = QT_TRANSLATE_NOOP("Accessible", "Volume level")}},
            {"LED1", {.name = QT_TRANSLATE_NOOP("Accessible", "Pitch below zero")}},
            {"LED2", {.name = QT_TRANSLATE_NOOP("Accessible", "Pitch at zero")}},
            {"LED3", {.name = QT_TRANSLATE_NOOP("Accessible", "Pitch above zero")}},
            {"Slider1", {.name = QT_TRANSLATE_NOOP("Accessible", "Song position")}},
            {"Command2",
             {.name = QT_TRANSLATE_NOOP("Accessible", "Reset pitch"),
              .what = QT_TRANSLATE_NOOP("Accessible", "sets the pitch back to 0")}},
            {"UpList",
             {.name = QT_TRANSLATE_NOOP("Accessible", "Move up"),
              .what = QT_TRANSLATE_NOOP("Accessible", "moves the selected song up")}},
            {"DownList",
             {.name = QT_TRANSLATE_NOOP("Accessible", "Move down"),
              .what = QT_TRANSLATE_NOOP("Accessible", "moves the selected song down")}},
            {"PlayList", {.name = QT_TRANSLATE_NOOP("Accessible", "Playlist")}},
            {"MMSpectrum1", {.name = QT_TRANSLATE_NOOP("Accessible", "Spectrum analyser")}},
            {"MMMeterX1", {.name = QT_TRANSLATE_NOOP("Accessible", "Left VU meter")}},
            {"MMMeterX2", {.name = QT_TRANSLATE_NOOP("Accessible", "Right VU meter")}},
            {"MMLevelX1", {.name = QT_TRANSLATE_NOOP("Accessible", "Peak level")}},
            {"MMOscopeX1", {.name = QT_TRANSLATE_NOOP("Accessible", "Oscilloscope")}},
            {"MMLEDSpin2", {.label = "Label3(0)", .what = QT_TRANSLATE_NOOP("Accessible", "FFT points")}},
            {"MMLEDSpin7",
             {.label = "Label3(1)",
              .what = QT_TRANSLATE_NOOP("Accessible", "the frequency that keeps its place when X Scale zooms")}},
            {"MMLEDSpin3", {.label = "Label3(2)", .what = QT_TRANSLATE_NOOP("Accessible", "vertical zoom")}},
            {"MMLEDSpin6", {.label = "Label3(3)", .what = QT_TRANSLATE_NOOP("Accessible", "horizontal zoom")}},
            {"MMLEDSpin1",
             {.label = "Label3(7)",
              .prefix = QT_TRANSLATE_NOOP("Accessible", "Decay "),
              .what = QT_TRANSLATE_NOOP("Accessible", "how fast the bars fall")}},
            {"MMLEDSpin5", {.label = "Label3(4)", .what = QT_TRANSLATE_NOOP("Accessible", "peak marker thickness")}},
            {"MMLEDSpin4",
             {.label = "Label3(5)",
              .prefix = QT_TRANSLATE_NOOP("Accessible", "Pick "),
              .what = QT_TRANSLATE_NOOP("Accessible", "how long a peak marker holds")}},
            {"MMLEDSpin8",
             {.label = "Label3(6)",
              .prefix = QT_TRANSLATE_NOOP("Accessible", "Pick "),
              .what = QT_TRANSLATE_NOOP("Accessible", "how fast a peak marker falls")}},
            {"MMSwitch2",
             {.label = "Label4(1)",
              .positions = {"Label5(15)", "Label5(14)", "Label5(11)", "Label5(10)", "Label5(9)", "Label5(8)",
                            "Label5(7)"}}},
            {"MMSwitch1",
             {.label = "Label6(0)",
              .positions = {"Label5(25)", "Label5(24)", "Label5(23)", "Label5(17)", "Label5(16)", "Label5(26)"}}},
            {"MMSwitch4",
             {.label = "Label4(2)", .positions = {"Label5(22)", "Label5(21)", "Label5(20)", "Label5(19)"}}},
            {"MMSwitch3", {.label = "Label6(1)", .positions = {"Label5(1)", "Label5(2)", "Label5(3)", "Label5(4)"}}},
            {"MMSwitchX1", {.label = "Label3(19)", .positions = {"Label5(0)", "Label5(5)", "Label5(6)"}}},
            {"Bypass",
             {.name = QT_TRANSLATE_NOOP("Accessible", "Equalizer bypass"), .positions = {"Label3(20)", "Label3(21)"}}},
            {"BufferSwitch",
             {.label = "Label5(13)",
              .what = QT_TRANSLATE_NOOP("Accessible", "output buffer"),
              .positions = {"Label5(12)", "Label5(13)"}}},
            {"MMLEDX6",
             {.label = "Label3(14)",
              .what = QT_TRANSLATE_NOOP("Accessible", "restores the analyser's defaults; lit at the defaults")}},
            {"MMLEDX1", {.label = "Label3(9)"}},
            {"MMLEDX2", {.label = "Label3(10)"}},
            {"MMLEDX3", {.label = "Label3(11)"}},
            {"MMLEDX4", {.label = "Label3(12)"}},
            {"MMLEDX5", {.label = "Label3(13)"}},
        };
        // The band captions above the equalizer's sliders, left to right; the
        // design numbered them in another order.
        static const char* const bands[15] = {"Label2(10)", "Label2(1)",  "Label2(2)",  "Label2(3)", "Label2(11)",
                                              "Label2(4)",  "Label2(12)", "Label2(5)",  "Label2(6)", "Label2(7)",
                                              "Label2(13)", "Label2(0)",  "Label2(14)", "Label2(8)", "Label2(9)"};
        // Pairs each slider with the caption standing above it, through the position in bands: i =
        // 4 makes the key sl0(4) with the label Label2(11). The order of bands therefore has to
        // follow the sliders from left to right.
        for (int i = 0; i < 15; ++i)
            t["sl0(" + std::to_string(i) + ")"] = {.label = bands[i],
                                                   .prefix = QT_TRANSLATE_NOOP("Accessible", "Equalizer "),
                                                   .what = QT_TRANSLATE_NOOP("Accessible", "gain in dB")};
        // The song options' LEDs, by the captions before them.
        t["SkipSilenceLed"] = {.label = kOptionLabels[0]};
        // The level captions start at option label 2, so LevelLed(0) is named by OptionLabel(2)
        // and LevelLed(2) by OptionLabel(4).
        for (int k = 0; k < 3; ++k)
            t["LevelLed(" + std::to_string(k) + ")"] = {.label = kOptionLabels[2 + k],
                                                        .prefix = QT_TRANSLATE_NOOP("Accessible", "Level ")};
        // The pre-amp captions start at option label 6. The last pass, k = 4, reads
        // kOptionLabels[10], the end of the array, so another LED here needs another entry there
        // first.
        for (int k = 0; k < 5; ++k)
            t["PreampLed(" + std::to_string(k) + ")"] = {.label = kOptionLabels[6 + k],
                                                         .prefix = QT_TRANSLATE_NOOP("Accessible", "Pre-amp ")};
        // The mix time LEDs, each named by the caption beside it.
        for (const auto& [led, label] : {std::pair{"AMLedOff", "Label3(8)"}, std::pair{"AMLed1", "Label3(16)"},
                                         std::pair{"AMLed2", "Label3(17)"}, std::pair{"AMLed3", "Label3(18)"}})
            t[led] = {.label = label,
                      .prefix = QT_TRANSLATE_NOOP("Accessible", "Auto MIX "),
                      .what = QT_TRANSLATE_NOOP("Accessible", "mix time")};
        return t;
    }();
    return table;
}
}  // namespace

// The result points into the static table: the caller must not delete it and may keep it. Null is
// an ordinary answer and has to be checked for.
const Naming* namingOf(const kit::Control& c) {
    auto it = namings().find(c.name());
    // Looks up with find() rather than an index, since the table is constant and a missing name
    // must not create an entry.
    return it == namings().end() ? nullptr : &it->second;
}

// Decodes the string as UTF-8 and strips white space at both ends; spaces and line breaks inside
// the text stay.
QString trimmed(const std::string& s) { return QString::fromStdString(s).trimmed(); }

// The context has to be the same "Accessible" that the table's QT_TRANSLATE_NOOP marks use, or the
// lookup finds nothing. Without a translation Qt hands back the source text.
QString translated(const char* text) { return QCoreApplication::translate("Accessible", text); }

// The caption of a label of the window, by its design name.
QString labelCaption(const QWidget* anyView, const char* labelName) {
    // Starting from the top-level window lets a caller pass whichever view it has at hand, however
    // deeply nested. The pointer must not be null.
    const QWidget* top = anyView->window();
    // The search is recursive and goes by Qt object name, so it relies on a label's view carrying
    // the design name as its object name. A view of that name whose control is not a label is
    // passed over, and the first real label wins.
    for (auto* v : top->findChildren<ControlView*>(QString::fromLatin1(labelName)))
        if (auto* l = dynamic_cast<kit::Label*>(&v->control())) return trimmed(l->caption());
    // No such label gives an empty string, which a caller cannot tell from a label whose caption
    // is blank.
    return {};
}

// An LED reads as lit when one of its colours is brighter than half: the
// designs' dim colours (0x008000, 0x004080, 0x008080) all stay at or below it.
bool ledLit(kit::Color c) { return std::max({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}) > 0x80; }

// Goes by name alone, so an LED added under one of these prefixes joins its group without a change
// here.
bool isChoiceLed(const kit::Control& c) {
    // rfind() with position 0 can match only at the start of the name, which makes it a prefix
    // test: LevelLed(2) passes, SkipSilenceLed does not. The first prefix has no bracket because
    // the mix time LEDs are named AMLedOff and AMLed1 to AMLed3.
    for (const char* group : {"AMLed", "LevelLed(", "PreampLed("})
        if (c.name().rfind(group, 0) == 0) return true;
    return false;
}

}  // namespace ui::a11y

// The pitch slider with its read-out and reset, and the equalizer sliders.
#include <gtest/gtest.h>

#include <string>

#include "tests/player/MixSignals.h"
#include "tests/player/PlayerRig.h"
#include "tests/support/CaseNames.h"

using namespace testing_support;

namespace {

// Moves the pitch and equalizer sliders as a user would and checks both the audio settings and
// what the panel shows. Holding SliderP turns the INDIC display and its three LEDs into a pitch
// read-out, and letting go brings the volume display back. The slider writes its exact value to
// the active deck's Pitch entry, while the caption shows a coarser number. The reset button shows
// the same caption for a while without a held slider, timed by TimerDelay. Equalizer sliders,
// filters and labels share one index from 0 to 14.
constexpr kit::Color kRed = 0x000000FF, kMaroon = 0x00000080, kAqua = 0x00FFFF00, kTeal = 0x00808000;
// The low byte is red, then green, then blue, so red and green together make 0x0000FFFF.
constexpr kit::Color kYellow = 0x0000FFFF;

// The caption holds value / 5 cut toward zero: 14 gives "+02" and -19 gives "-03". A value too
// small to reach one step shows only its sign, so 4 gives "PITCH  +". LED1 turns red below zero,
// LED3 above it, and LED2 turns from teal to aqua at exactly zero.
struct ReadOut {
    int value;
    const char* caption;
    kit::Color led1, led2, led3;
};

class PitchReadOut : public ::testing::TestWithParam<ReadOut> {};

TEST_P(PitchReadOut, HeldSliderShowsTheCoarseReadOutAndSetsTheActiveDeck) {
    auto c = GetParam();
    PlayerRig rig;
    auto& p = rig.painel;
    p.SliderP.userPress();
    p.SliderP.userDrag(c.value);
    EXPECT_EQ(p.INDIC.caption(), c.caption);
    EXPECT_LE(p.INDIC.caption().size(), 9u);
    EXPECT_EQ(p.INDIC.ledColor(), kAqua);
    EXPECT_EQ(p.LED1.ledColor(), c.led1);
    EXPECT_EQ(p.LED2.ledColor(), c.led2);
    EXPECT_EQ(p.LED3.ledColor(), c.led3);
    EXPECT_TRUE(p.LED1.visible() && p.LED2.visible() && p.LED3.visible());
    EXPECT_FALSE(p.MeterVol.visible());
    // The deck gets the full value, not the coarse step: 7 reads "+01" but sets 7.0.
    EXPECT_FLOAT_EQ(p.Pitch[0]->amount(), static_cast<float>(c.value));
    EXPECT_FLOAT_EQ(p.Pitch[1]->amount(), 0.0f) << "only the active deck";
    p.SliderP.userRelease();
    EXPECT_EQ(p.INDIC.caption(), "VOLUME");
    EXPECT_EQ(p.INDIC.ledColor(), kYellow);
    EXPECT_FALSE(p.LED1.visible() || p.LED2.visible() || p.LED3.visible());
    EXPECT_TRUE(p.MeterVol.visible());
    EXPECT_FALSE(p.PitchChanged);
}

// A minus sign is not allowed in a gtest case name, so the number goes through signedName.
std::string caseName(const ReadOut& r) { return fixtures::signedName(r.value); }
void PrintTo(const ReadOut& r, std::ostream* os) { *os << caseName(r); }

INSTANTIATE_TEST_SUITE_P(
    Table, PitchReadOut,
    ::testing::Values(ReadOut{5, "PITCH +01", kMaroon, kTeal, kRed}, ReadOut{4, "PITCH  +", kMaroon, kTeal, kRed},
                      ReadOut{-4, "PITCH  -", kRed, kTeal, kMaroon}, ReadOut{-20, "PITCH -04", kRed, kTeal, kMaroon},
                      ReadOut{7, "PITCH +01", kMaroon, kTeal, kRed}, ReadOut{14, "PITCH +02", kMaroon, kTeal, kRed},
                      ReadOut{-19, "PITCH -03", kRed, kTeal, kMaroon}, ReadOut{20, "PITCH +04", kMaroon, kTeal, kRed},
                      ReadOut{-1, "PITCH  -", kRed, kTeal, kMaroon}, ReadOut{0, "PITCH  0", kMaroon, kAqua, kMaroon}),
    fixtures::ByCaseName());

// No drag happens here, so the press alone has to build the read-out from the value already set:
// -12 / 5 is cut to -2.
TEST(Pitch, PressAndReleaseWithoutMovingShowTheCurrentValue) {
    PlayerRig rig;
    auto& p = rig.painel;
    p.SliderP.setValue(-12);
    p.SliderP.userPress();
    EXPECT_EQ(p.INDIC.caption(), "PITCH -02");
    EXPECT_EQ(p.INDIC.ledColor(), kAqua);
    EXPECT_EQ(p.LED1.ledColor(), kRed);
    EXPECT_TRUE(p.LED1.visible());
    p.SliderP.userRelease();
    EXPECT_EQ(p.INDIC.caption(), "VOLUME");
}

TEST(Pitch, ResetReturnsTheActiveDeckToZeroAndShowsItForOneAndAHalfSeconds) {
    PlayerRig rig;
    auto& p = rig.painel;
    rig.clock.advance(2000);  // past the start-up run of TimerDelay
    p.SliderP.userPress();
    p.SliderP.userDrag(10);
    p.SliderP.userRelease();
    ASSERT_FLOAT_EQ(p.Pitch[0]->amount(), 10.0f);
    p.Command2.userPress();
    EXPECT_EQ(p.Command2.backColor(), 0x00808080u);
    p.Command2.userRelease();
    EXPECT_EQ(p.Command2.backColor(), 0x00C0C0C0u);
    // The press and release above are checked only for the button's colour; the reset is checked
    // after the click.
    p.Command2.userClick();
    EXPECT_EQ(p.SliderP.value(), 0);
    EXPECT_FLOAT_EQ(p.Pitch[0]->amount(), 0.0f);
    EXPECT_EQ(p.INDIC.caption(), "PITCH  0");
    EXPECT_EQ(p.INDIC.ledColor(), kYellow) << "shown in the colour it had";
    EXPECT_EQ(p.LED2.ledColor(), kAqua);
    // LED2 takes its zero colour but stays hidden, because the LEDs are shown only while the
    // slider is held.
    EXPECT_FALSE(p.LED2.visible());
    rig.clock.advance(1499);
    EXPECT_EQ(p.INDIC.caption(), "PITCH  0");
    rig.clock.advance(1);
    EXPECT_EQ(p.INDIC.caption(), "VOLUME");
    EXPECT_FALSE(p.TimerDelay.enabled());
    // Two more periods of 1500 ms pass, to show that the timer does not run again.
    rig.clock.advance(3000);
    EXPECT_EQ(p.INDIC.caption(), "VOLUME");
}

// The slider belongs to whichever deck is active, and a transition does not move it. Just after
// the change it still reads 6 while deck 1 plays at 0; the two agree again only when the slider
// next moves. That move must leave the 6 on deck 0.
TEST(Pitch, AfterATransitionTheSliderSetsOnlyTheDeckNowActive) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 3000, 440), b = toneSong(dir, "b.wav", 3000, 660);
    PlayerRig rig;
    auto& p = rig.painel;
    addSong(p, a.path);
    addSong(p, b.path);
    p.PLAY.userClick();
    p.SliderP.setValue(6);
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.ActiveDeck == 1; }, 4000));
    EXPECT_FLOAT_EQ(p.Pitch[1]->amount(), 0.0f) << "the incoming song keeps its own deck's amount";
    EXPECT_EQ(p.SliderP.value(), 6);
    p.SliderP.setValue(-3);
    EXPECT_FLOAT_EQ(p.Pitch[1]->amount(), -3.0f);
    EXPECT_FLOAT_EQ(p.Pitch[0]->amount(), 6.0f);
}

// ---- Equalizer

struct SliderCase {
    int slider;
    int value;
    const char* label;
};

class EqualizerSliders : public ::testing::TestWithParam<SliderCase> {};

// The loop checks the other 14 bands and labels, so a slider wired to the wrong index fails twice:
// its own band stays at 0 and another one changes.
TEST_P(EqualizerSliders, SetTheirOwnBandAndLabelOnly) {
    auto c = GetParam();
    PlayerRig rig;
    auto& p = rig.painel;
    // Stops the test here if the count differs, since the indexes used below rely on 15 filters.
    ASSERT_EQ(p.EQ.filters().count(), 15);
    p.sl0[c.slider].userDrag(c.value);
    EXPECT_DOUBLE_EQ(p.EQ.filters().item(c.slider).gain(), c.value);
    EXPECT_EQ(p.dbLabel0[c.slider].caption(), c.label);
    for (int i = 0; i < 15; ++i) {
        if (i == c.slider) continue;
        EXPECT_DOUBLE_EQ(p.EQ.filters().item(i).gain(), 0.0) << "band " << i;
        EXPECT_EQ(p.dbLabel0[i].caption(), " 0") << "label " << i;
    }
}

// Slider 7 appears with two values, and gtest needs unique names, so the name holds both numbers.
std::string caseName(const SliderCase& c) {
    return "Slider" + std::to_string(c.slider) + "At" + fixtures::signedName(c.value);
}
void PrintTo(const SliderCase& c, std::ostream* os) { *os << caseName(c); }

// Covers the first and last slider and both signs. Labels keep the first character for the sign,
// so 12 reads " 12" and -12 reads "-12".
INSTANTIATE_TEST_SUITE_P(Table, EqualizerSliders,
                         ::testing::Values(SliderCase{0, 0, " 0"}, SliderCase{3, 5, " 5"}, SliderCase{7, -3, "-3"},
                                           SliderCase{14, -12, "-12"}, SliderCase{9, 12, " 12"},
                                           SliderCase{7, -6, "-6"}),
                         fixtures::ByCaseName());

// A fresh label already reads " 0", so the slider first goes to -6; only then does the zero have
// to be written to the filter and the label.
TEST(Equalizer, MovingASliderBackToZeroShowsZero) {
    PlayerRig rig;
    auto& p = rig.painel;
    p.sl0[7].userDrag(-6);
    p.sl0[7].userDrag(0);
    EXPECT_DOUBLE_EQ(p.EQ.filters().item(7).gain(), 0.0);
    EXPECT_EQ(p.dbLabel0[7].caption(), " 0");
}

}  // namespace

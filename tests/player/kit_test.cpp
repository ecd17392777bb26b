// The kit's event loop on simulated time and the control models' notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Controls.h"
#include "kit/HiTimer.h"
#include "kit/VirtualClock.h"

// Both timers are due at 10 and at 20 ms, and there the one started first runs first, although the
// other has the shorter interval.
TEST(VirtualClock, TimersTickWithoutDriftAndInStartOrder) {
    kit::VirtualClock clock;
    std::vector<std::pair<int64_t, char>> ticks;
    clock.startTimer(10, [&] { ticks.push_back({clock.nowMs(), 'a'}); });
    clock.startTimer(5, [&] { ticks.push_back({clock.nowMs(), 'b'}); });
    clock.advance(20);
    std::vector<std::pair<int64_t, char>> expected{{5, 'b'}, {10, 'a'}, {10, 'b'}, {15, 'b'}, {20, 'a'}, {20, 'b'}};
    EXPECT_EQ(ticks, expected);
    // A thousand 10 ms ticks take exactly ten seconds.
    kit::VirtualClock c2;
    int n = 0;
    int64_t last = 0;
    c2.startTimer(10, [&] {
        ++n;
        last = c2.nowMs();
    });
    // The end of an advance is inclusive: the thousandth tick falls on 10000 itself, so the count
    // and the last time would both miss if it were left for a later call.
    c2.advance(10000);
    EXPECT_EQ(n, 1000);
    EXPECT_EQ(last, 10000);
}

TEST(VirtualClock, PostedEventsRunInOrderBeforeTimersAndDriversComeFirst) {
    kit::VirtualClock clock;
    std::vector<std::string> log;
    // The driver runs once for each millisecond crossed, not once for the whole advance. At 2 it
    // posts an event in the very millisecond the timer is due, and that event must still run ahead
    // of the tick.
    clock.addDriver([&](int64_t now) {
        log.push_back("drive " + std::to_string(now));
        if (now == 2) clock.post([&] { log.push_back("posted"); });
    });
    clock.startTimer(2, [&] { log.push_back("tick"); });
    clock.advance(2);
    EXPECT_EQ(log, (std::vector<std::string>{"drive 1", "drive 2", "posted", "tick"}));
}

TEST(VirtualClock, ATickMayStopItsOwnTimer) {
    kit::VirtualClock clock;
    kit::HiTimer once(clock, 2500, false);
    int ticks = 0;
    once.onTick = [&] {
        ++ticks;
        once.setEnabled(false);
    };
    once.setEnabled(true);
    // The restart must discard these 1000 ms. If they counted, the tick would come 1500 ms after
    // it, inside the advance of 2499.
    clock.advance(1000);
    once.setEnabled(false);
    once.setEnabled(true);  // restarted: the tick comes 2500 ms from here
    clock.advance(2499);
    EXPECT_EQ(ticks, 0);
    clock.advance(1);
    EXPECT_EQ(ticks, 1);
    // Long enough for four more ticks, had switching the timer off inside its own callback not
    // held.
    clock.advance(10000);
    EXPECT_EQ(ticks, 1);
}

TEST(HiTimer, IntervalZeroMeansNoTicks) {
    kit::VirtualClock clock;
    kit::HiTimer t(clock, 0, true);
    int ticks = 0;
    t.onTick = [&] { ++ticks; };
    clock.advance(100);
    EXPECT_EQ(ticks, 0);
    // A nonzero interval is enough to start the ticks, since the timer was built enabled. The
    // clock stands at 100, so they come at 110, 120 and so on to 200: ten.
    t.setInterval(10);
    clock.advance(100);
    EXPECT_EQ(ticks, 10);
    t.setInterval(0);
    clock.advance(100);
    EXPECT_EQ(ticks, 10);
}

// A deferred tick comes on the timer's own grid, the ticks go on from it every
// interval, a held timer does not tick, and waking brings the next grid tick.
TEST(HiTimer, DeferredTicksKeepTheirGrid) {
    kit::VirtualClock clock;
    clock.advance(3);
    kit::HiTimer t(clock, 10, true);  // ticks at 13, 23, 33...
    std::vector<int64_t> at;
    t.onTick = [&] { at.push_back(clock.nowMs()); };
    clock.advance(10);
    t.deferTo(57);  // the first grid time from 57 on: 63
    clock.advance(60);
    t.deferTo(kit::EventLoop::kNever);
    clock.advance(100);
    // The clock is at 173, itself a grid time, yet the next tick is the one at 183: the ticks
    // missed while held are not made up.
    t.wake();
    clock.advance(20);
    EXPECT_EQ(at, (std::vector<int64_t>{13, 63, 73, 183, 193}));
}

// What the read-outs set every 200 ms is mostly what they show already: only
// a change tells the views (each notice is a repaint and an accessibility event).
TEST(Controls, SettingWhatIsShownTellsNoWatcher) {
    kit::Label label("l");
    kit::LEDLabelX led("d");
    kit::LEDX lamp("p");
    kit::CommandButton button("b");
    int notices = 0;
    // The element type is spelled out because the four pointers differ in type and a bare list
    // could not be deduced.
    for (kit::Control* c : std::initializer_list<kit::Control*>{&label, &led, &lamp, &button})
        c->watch([&] { ++notices; });
    label.setCaption("00:03");
    led.setCaption("00:03");
    led.setLedColor(0x123456);
    lamp.setLedColor(0x123456);
    button.setBackColor(0x8080);
    button.setEnabled(false);
    EXPECT_EQ(notices, 6);
    label.setCaption("00:03");
    led.setCaption("00:03");
    led.setLedColor(0x123456);
    lamp.setLedColor(0x123456);
    button.setBackColor(0x8080);
    button.setEnabled(false);
    label.setVisible(true);
    EXPECT_EQ(notices, 6);
    led.setCaption("00:04");
    EXPECT_EQ(notices, 7);
}

TEST(Controls, ProgramSetsRaiseChangeEvenWhenTheValueStays) {
    kit::SliderX slider("s", {}, -12, 12, 0, true);
    kit::SwitchX sw("w", {}, 3, 0);
    kit::WheelX wheel("v", {}, 32768, 32768);
    kit::LEDSpinX spin("n", {}, 1, 16, 7, 2);
    int changes = 0;
    slider.onChange = sw.onChange = wheel.onChange = spin.onChange = [&] { ++changes; };
    slider.setValue(0);
    sw.setPosition(0);
    wheel.setValue(32768);
    spin.setValue(7);
    EXPECT_EQ(changes, 4);
    // From the user, a slider or wheel reports only real changes; a switch every click.
    slider.userDrag(0);
    wheel.userTurn(32768);
    EXPECT_EQ(changes, 4);
    sw.userClick(0);
    EXPECT_EQ(changes, 5);
    // A value out of range is clamped, not refused: 40 becomes the maximum, 12.
    slider.setValue(40);
    EXPECT_EQ(slider.value(), 12);
}

TEST(Controls, SliderPressDragRelease) {
    kit::SliderX slider("Slider1", {}, 0, 100, 0, false);
    std::vector<std::string> log;
    slider.onPress = [&] { log.push_back("press"); };
    slider.onChange = [&] { log.push_back("change " + std::to_string(slider.value())); };
    slider.onRelease = [&] { log.push_back("release"); };
    slider.userPress();
    slider.userDrag(10);
    slider.userDrag(10);
    slider.userDrag(30);
    slider.userRelease();
    EXPECT_EQ(log, (std::vector<std::string>{"press", "change 10", "change 30", "release"}));
    slider.setValue(90);
    // Lowering the maximum pulls the value down with it, from 90 to 50.
    slider.setMaxValue(50);
    EXPECT_EQ(slider.value(), 50);
}

TEST(Controls, ListBoxSelectionRules) {
    kit::ListBox list("PlayList");
    std::vector<std::string> log;
    list.onClick = [&] { log.push_back("click " + std::to_string(list.listIndex())); };
    list.onDblClick = [&] { log.push_back("dbl " + std::to_string(list.listIndex())); };
    for (const char* r : {"01 - a", "02 - b", "03 - c"}) list.addItem(r);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(list.text(), "");
    EXPECT_EQ(list.list(3), "");  // just past the last row
    // A selection made by the program raises onClick too: this is the "click 1" in the log.
    list.setListIndex(1);
    EXPECT_EQ(list.text(), "02 - b");
    list.userDoubleClick(2);  // the first click selects before the double-click runs
    EXPECT_EQ(log, (std::vector<std::string>{"click 1", "click 2", "dbl 2"}));
    // Row 2 is selected when row 0 goes. The selection is dropped, not moved to that row's new
    // index 1.
    list.removeItem(0);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(list.listCount(), 2);
    list.setEnabled(false);
    list.userSelect(0);
    EXPECT_EQ(list.listIndex(), -1);
}

namespace {
// Replies with the paths it was given and keeps the request, so a test sees both what the dialog
// asked and what it made of the reply.
struct Answer : kit::FileChooser {
    std::vector<std::string> paths;
    Request asked;
    std::vector<std::string> choose(const Request& r) override {
        asked = r;
        return paths;
    }
};
}  // namespace

TEST(Controls, FileDialogSelectionText) {
    Answer chooser;
    kit::FileDialog dialog(&chooser);
    dialog.initDir = "/music";
    dialog.filter = "MP3 and Wave Files (MP3 / WAV)|*.mp3;*.wav";
    chooser.paths = {"/music/a b.mp3"};
    EXPECT_TRUE(dialog.showOpen());
    EXPECT_EQ(dialog.fileName, "/music/a b.mp3");
    EXPECT_EQ(chooser.asked.initDir, "/music");
    EXPECT_TRUE(chooser.asked.multiSelect);
    chooser.paths = {"/music/x.mp3", "/music/y.wav", "/music/z.mp3"};
    EXPECT_TRUE(dialog.showOpen());
    // Several files come as the folder and then the bare names, separated by NUL. The length is
    // explicit because a plain C string would end at the first NUL: 6 + 5 + 5 + 5 characters and
    // three separators make 24.
    EXPECT_EQ(dialog.fileName, std::string("/music\0x.mp3\0y.wav\0z.mp3", 24));
    // An empty reply counts as cancelling: the call returns false and the earlier file names are
    // cleared.
    chooser.paths = {};
    EXPECT_FALSE(dialog.showSave());
    EXPECT_EQ(dialog.fileName, "");
    EXPECT_TRUE(chooser.asked.save);
}

// 247500 is 4 minutes (240000) and 7500 ms. The minutes are padded to two digits once hours stand
// before them, as in 1:02:03.004.
TEST(Helper, TimeText) {
    EXPECT_EQ(kit::Helper::timeText(0), "0:00.000");
    EXPECT_EQ(kit::Helper::timeText(247500), "4:07.500");
    EXPECT_EQ(kit::Helper::timeText(754000), "12:34.000");
    EXPECT_EQ(kit::Helper::timeText(3723004), "1:02:03.004");
}

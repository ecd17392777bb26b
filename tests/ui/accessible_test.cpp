// The window as assistive tools read it through Qt's accessibility interfaces:
// every control's role, name, state, value and actions, the events a model
// change raises, and Tab reaching every control.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/NullAudio.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"
#include "player/transport/Transport.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/SongFixtures.h"
#include "ui/Accessible.h"
#include "ui/MainWindow.h"
#include "ui/Views.h"

namespace {

// A whole panel with its window, on a virtual clock and null audio. Members are destroyed in
// reverse order, so the window and its views go before the models they show, and the panel goes
// before the clock and audio it was given.
struct Window {
    kit::VirtualClock clock;
    kit::NullAudio audio;
    player::Painel p{player::PainelHost{clock, audio, nullptr, "", [] { return std::string("12:34"); }}};
    std::unique_ptr<ui::MainWindow> window;

    Window() {
        window = std::make_unique<ui::MainWindow>(p.window, p.controls());
        // Called once the window exists, so whatever loading changes in the models happens with
        // the views already in place.
        p.load();
        window->show();
    }
    QAccessibleInterface* of(const kit::Control& c) const {
        QWidget* v = window->viewOf(&c);
        // EXPECT and not ASSERT, since ASSERT can only return from a function without a result.
        // The caller gets null and has to check it. The interface belongs to Qt's own cache and
        // must not be deleted here.
        EXPECT_NE(v, nullptr) << c.name();
        return v ? QAccessible::queryAccessibleInterface(v) : nullptr;
    }
    // Every accessible object under the window, by walking its children.
    std::vector<QAccessibleInterface*> all() const {
        std::vector<QAccessibleInterface*> out;
        // A std::function, so that the lambda can call itself by name. Each object is added before
        // its children.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* i) {
            out.push_back(i);
            for (int k = 0; k < i->childCount(); ++k)
                if (QAccessibleInterface* c = i->child(k)) walk(c);
        };
        walk(QAccessible::queryAccessibleInterface(window.get()));
        return out;
    }
};

std::string nameOf(QAccessibleInterface* i) { return i->text(QAccessible::Name).toStdString(); }

// The events the views raise, while a test listens.
struct Listening {
    // In order of arrival. The object is null when an event was raised for an interface that has
    // no QObject behind it, as the rows' events are.
    std::vector<std::pair<QAccessible::Event, QObject*>> events;
    // What each ValueChanged event carried, by the object that raised it, oldest first. Clearing
    // events does not clear these.
    std::map<QObject*, std::vector<double>> values;
    QObject* list = nullptr;                                       // whose rows' events are kept
    std::vector<std::pair<QAccessible::Event, std::string>> rows;  // with the row's name
    std::vector<std::pair<QAccessible::Event, int>> children;      // events naming a child, with its index
    Listening() {
        ui::listenToAccessibleChanges([this](QAccessibleEvent& e) {
            events.emplace_back(e.type(), e.object());
            // A row has no QObject, so it is known by its parent, whose object must be the list
            // being watched. Its name is read at once, because the row may be renamed or gone by
            // the time a test looks.
            QAccessibleInterface* i = e.accessibleInterface();
            if (!e.object() && i && i->parent() && i->parent()->object() == list)
                rows.emplace_back(e.type(), nameOf(i));
            // Qt gives -1 as the child when the event is about the object itself.
            if (e.object() && e.child() >= 0) children.emplace_back(e.type(), e.child());
            if (e.type() == QAccessible::ValueChanged)
                values[e.object()].push_back(static_cast<QAccessibleValueChangeEvent&>(e).value().toDouble());
        });
    }
    // The callback holds this object's address, so it has to be replaced before the vectors it
    // fills are destroyed.
    ~Listening() { ui::listenToAccessibleChanges({}); }
    int count(QAccessible::Event type, QObject* o) const {
        int n = 0;
        // The comparison counts as 0 or 1, so the sum is the number of events matching both type
        // and object.
        for (auto& [t, obj] : events) n += t == type && obj == o;
        return n;
    }
};

TEST(Accessible, EveryKindOfControlHasItsRoleNameAndValue) {
    Window w;
    auto& p = w.p;
    // A control that should offer no value leaves out the last four fields; hasValue is then false
    // and the numbers are not looked at.
    struct Case {
        const kit::Control& c;
        QAccessible::Role role;
        std::string name;
        bool hasValue = false;
        int min = 0, value = 0, max = 0;
    };
    // Switches count positions from 0, so a maximum of 6 means seven of them. Values that depend
    // on the panel's starting state are read from the model, so those rows check that view and
    // model agree, not what the default is.
    const Case cases[] = {
        {p.PLAY, QAccessible::Button, "Play"},
        {p.PAUSE, QAccessible::Button, "Pause"},
        {p.STOPBtn, QAccessible::Button, "Stop"},
        {p.LoadSong, QAccessible::Button, "SONG"},
        {p.NextBtn, QAccessible::Button, "Mix Next Song"},
        {p.Command2, QAccessible::Button, "Reset pitch"},
        {p.ShowControls, QAccessible::Button, "Controls"},
        {p.UpList, QAccessible::Button, "Move up"},
        {p.Slider1, QAccessible::Slider, "Song position", true, 0, 0, 100},
        {p.SliderP, QAccessible::Slider, "Pitch Adjust", true, -20, 0, 20},
        {p.Volume, QAccessible::Slider, "Volume", true, 0, p.Volume.value(), 32768},
        {p.sl0[0], QAccessible::Slider, "Equalizer 32", true, -12, p.sl0[0].value(), 12},
        {p.sl0[11], QAccessible::Slider, "Equalizer 6K3", true, -12, p.sl0[11].value(), 12},
        {p.MMLEDSpin2, QAccessible::SpinBox, "Resolution", true, 8, p.MMLEDSpin2.value(), 2048},
        {p.MMLEDSpin1, QAccessible::SpinBox, "Decay Veloc.", true, 1, p.MMLEDSpin1.value(), 16},
        {p.MMLEDSpin8, QAccessible::SpinBox, "Pick Veloc.", true, 0, p.MMLEDSpin8.value(), 50},
        {p.MMSwitch2, QAccessible::Slider, "Window", true, 0, p.MMSwitch2.position(), 6},
        {p.MMSwitchX1, QAccessible::Slider, "Meter", true, 0, p.MMSwitchX1.position(), 2},
        {p.BufferSwitch, QAccessible::CheckBox, "Buf2"},
        {p.AMLed2, QAccessible::RadioButton, "Auto MIX 2,5"},
        {p.MMLEDX1, QAccessible::CheckBox, "Grid"},
        {p.MMLEDX4, QAccessible::CheckBox, "Log/Lin"},
        {p.MMLEDX6, QAccessible::Button, "Default"},
        {p.SkipSilenceLed, QAccessible::CheckBox, "Skip silence"},
        {p.LevelLed[1], QAccessible::RadioButton, "Level Song"},
        {p.PreampLed[3], QAccessible::RadioButton, "Pre-amp +3"},
        {p.MeterVol, QAccessible::ProgressBar, "Volume level", true, 0, p.MeterVol.progress(), 100},
        {p.INDIC, QAccessible::StaticText, "VOLUME"},
        {p.MMLEDLABELX2, QAccessible::StaticText, "COUNTER:"},
        {p.PlayList, QAccessible::List, "Playlist"},
        {p.MMSpectrum1, QAccessible::Chart, "Spectrum analyser"},
    };
    for (const Case& k : cases) {
        // Names the control in any failure inside this round, which the line number alone would
        // not tell.
        SCOPED_TRACE(k.c.name());
        QAccessibleInterface* i = w.of(k.c);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->role(), k.role);
        EXPECT_EQ(nameOf(i), k.name);
        QAccessibleValueInterface* v = i->valueInterface();
        // Checked both ways: a missing value interface fails, and so does one on a control that
        // should have none.
        ASSERT_EQ(v != nullptr, k.hasValue);
        if (v) {
            EXPECT_EQ(v->minimumValue().toInt(), k.min);
            EXPECT_EQ(v->currentValue().toInt(), k.value);
            EXPECT_EQ(v->maximumValue().toInt(), k.max);
        }
    }
    // A many-position switch tells the caption of the position it is at.
    const int windowLabels[] = {15, 14, 11, 10, 9, 8, 7};
    // The captions do not lie in position order, so the table maps them: position 0 is Label5[15],
    // position 2 is Label5[11] and position 6 is Label5[7].
    const std::string& at = p.Label5[windowLabels[p.MMSwitch2.position()]].caption();
    EXPECT_EQ(w.of(p.MMSwitch2)->text(QAccessible::Value).toStdString(), at);
}

TEST(Accessible, NothingTheUserCanReachOrActOnIsUnnamed) {
    Window w;
    w.p.ShowControls.userClick();  // the settings section
    auto objects = w.all();
    std::set<std::string> names;
    // Counted so that the test cannot pass merely because the walk found hardly anything to check.
    int controls = 0;
    for (QAccessibleInterface* i : objects) {
        auto* action = i->actionInterface();
        QStringList acts = action ? action->actionNames() : QStringList();
        // Taking the focus does nothing to the control by itself, so that action does not count as
        // something the user can act on.
        acts.removeAll(QAccessibleActionInterface::setFocusAction());
        // Any one of the three is enough: it can take the focus, it has an action left, or it has
        // a value.
        bool interactive = i->state().focusable || !acts.isEmpty() || i->valueInterface();
        QObject* o = i->object();
        std::string id = o ? o->objectName().toStdString() + " (" + o->metaObject()->className() + ")" : "?";
        // Client is the role Qt gives a plain widget that nobody described. This stands before the
        // skip below, so it also covers hidden objects and those that are not interactive.
        if (i->role() == QAccessible::Client) ADD_FAILURE() << id << " is a bare client";
        // The design's working lists are never shown.
        if (!interactive || i->state().invisible) continue;
        ++controls;
        EXPECT_FALSE(nameOf(i).empty()) << id << " role " << i->role();
    }
    // The transport, the wheel, 17 sliders, the buttons, 8 spins, 7 switches, 10 LEDs, the gauge.
    EXPECT_GE(controls, 50);
}

TEST(Accessible, StatesFollowTheModels) {
    Window w;
    auto& p = w.p;
    // The pointer is kept and state() asked again after each action, since a state is a snapshot
    // taken at the call.
    QAccessibleInterface* grid = w.of(p.MMLEDX1);
    EXPECT_TRUE(grid->state().checkable);
    // Compared with its own earlier state, so the test does not depend on whether the grid starts
    // on or off.
    bool was = grid->state().checked;
    grid->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_NE(grid->state().checked, was);

    // The lit auto-mix LED is the checked one; pressing another moves it there.
    QAccessibleInterface* one = w.of(p.AMLed1);
    QAccessibleInterface* two = w.of(p.AMLed2);
    EXPECT_FALSE(one->state().checked);
    EXPECT_TRUE(two->state().checked);
    one->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(one->state().checked);
    EXPECT_FALSE(two->state().checked);

    QAccessibleInterface* buffer = w.of(p.BufferSwitch);
    EXPECT_FALSE(buffer->state().checked);
    buffer->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // Model and interface are both checked: the action has to move the switch itself, not just
    // what is told about it.
    EXPECT_EQ(p.BufferSwitch.position(), 1);
    EXPECT_TRUE(buffer->state().checked);

    // The song options: skip silence toggles, one levelling and one pre-amp step lit.
    QAccessibleInterface* skip = w.of(p.SkipSilenceLed);
    EXPECT_FALSE(skip->state().checked);
    EXPECT_EQ(skip->text(QAccessible::Description).toStdString(), "Mix from the last sound to the first");
    skip->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(p.Options.skipSilence);
    EXPECT_TRUE(skip->state().checked);
    QAccessibleInterface* album = w.of(p.LevelLed[2]);
    album->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(p.Options.level, player::Levelling::ByAlbum);
    EXPECT_TRUE(album->state().checked);
    // Lighting one step must put out the others of its group; this one is looked at as a sample.
    EXPECT_FALSE(w.of(p.LevelLed[0])->state().checked);
    EXPECT_TRUE(w.of(p.PreampLed[2])->state().checked);  // 0 dB

    p.LoadList.setEnabled(false);
    QAccessibleInterface* open = w.of(p.LoadList);
    EXPECT_TRUE(open->state().disabled);
    // The focus action is not struck out here as in the test above, so a disabled control must
    // offer no action at all.
    EXPECT_TRUE(open->actionInterface()->actionNames().isEmpty());
}

TEST(Accessible, ActionsAndValuesGoThroughTheUsersOwnActions) {
    Window w;
    auto& p = w.p;
    int clicks = 0;
    // Takes the place of the panel's own handler, so the press is counted and nothing is saved;
    // this panel was given no file chooser.
    p.SaveList.onClick = [&] { ++clicks; };
    w.of(p.SaveList)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);

    // Each control is raised once and lowered twice, ending one step below its start unless it
    // meets an end of its range. The expected numbers are worked out when the table is built,
    // before any action, while value reads the model at each call.
    struct Case {
        const kit::Control& c;
        std::function<int()> value;
        int afterIncrease, afterDecreaseTwice;
    };
    int vol = p.Volume.value();
    // The volume starts at its top, so raising leaves 32768 and lowering twice gives 32768 - 6554
    // = 26214. MMLEDSpin6 goes from 1 to 2, back to 1, and then stays there, as 1 is its lowest
    // value.
    const Case cases[] = {
        {p.SliderP, [&] { return p.SliderP.value(); }, p.SliderP.step(), -p.SliderP.step()},
        {p.MMLEDSpin6, [&] { return p.MMLEDSpin6.value(); }, 2, 1},  // doubles and halves, 1..16
        {p.Volume, [&] { return p.Volume.value(); }, 32768, 32768 - 2 * 3277},
        {p.MMSwitch3, [&] { return p.MMSwitch3.position(); }, p.MMSwitch3.position() + 1, p.MMSwitch3.position() - 1},
    };
    // The volume row holds only from this starting point, so the test stops here if the default is
    // another.
    ASSERT_EQ(vol, 32768);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.c.name());
        auto* a = w.of(k.c)->actionInterface();
        a->doAction(QAccessibleActionInterface::increaseAction());
        EXPECT_EQ(k.value(), k.afterIncrease);
        a->doAction(QAccessibleActionInterface::decreaseAction());
        a->doAction(QAccessibleActionInterface::decreaseAction());
        EXPECT_EQ(k.value(), k.afterDecreaseTwice);
    }

    // Setting a value runs the handlers as a drag does: the pitch shows on INDIC.
    w.of(p.SliderP)->valueInterface()->setCurrentValue(7);
    EXPECT_EQ(p.SliderP.value(), 7);
    // The change has to end as a drag does, with the slider let go; otherwise it would still look
    // held.
    EXPECT_FALSE(p.SliderP.pressed());
    w.of(p.MMLEDSpin2)->valueInterface()->setCurrentValue(128);
    EXPECT_EQ(p.MMLEDSpin2.value(), 128);
}

TEST(Accessible, ModelChangesRaiseValueNameAndStateEvents) {
    Window w;
    auto& p = w.p;
    // Declared after the window, so it stops listening before the views are destroyed.
    Listening l;
    // The first look at each view is only taken, not told.
    for (auto* c : p.controls())
        if (auto* v = w.window->viewOf(c)) v->refresh();
    l.events.clear();

    // Events carry the view and not the model, so the view is what the counts are looked up by.
    QWidget* volume = w.window->viewOf(&p.Volume);
    p.Volume.setValue(16384);
    EXPECT_EQ(l.count(QAccessible::ValueChanged, volume), 1);
    // The recorded values were not cleared with the events, so exactly one entry also shows that
    // the first look told no value for this slider.
    ASSERT_EQ(l.values[volume].size(), 1u);
    EXPECT_EQ(l.values[volume][0], 16384);
    // The gauge under "VOLUME" follows.
    EXPECT_EQ(l.count(QAccessible::ValueChanged, w.window->viewOf(&p.MeterVol)), 1);
    // The same value again tells nothing new.
    p.Volume.setValue(16384);
    // The count runs on from the change above, so still 1 means that no event was added.
    EXPECT_EQ(l.count(QAccessible::ValueChanged, volume), 1);

    QWidget* song = w.window->viewOf(&p.SongLabel);
    p.SongLabel.setCaption("A SONG");
    EXPECT_EQ(l.count(QAccessible::NameChanged, song), 1);
    EXPECT_EQ(nameOf(w.of(p.SongLabel)), "A SONG");

    QWidget* grid = w.window->viewOf(&p.MMLEDX1);
    p.MMLEDX1.userClick();
    EXPECT_EQ(l.count(QAccessible::StateChanged, grid), 1);

    // Moving a switch has to tell two things, its value and its description, once each.
    QWidget* meter = w.window->viewOf(&p.MMSwitchX1);
    p.MMSwitchX1.userClick(2);
    EXPECT_EQ(l.count(QAccessible::ValueChanged, meter), 1);
    EXPECT_EQ(l.count(QAccessible::DescriptionChanged, meter), 1);
}

TEST(Accessible, TabAndShiftTabReachEveryControl) {
    Window w;
    auto& p = w.p;
    p.ShowControls.userClick();  // the settings section
    w.window->activateWindow();
    // Without an active window Qt has no focus widget, and the walks below would end at their
    // first step.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    // Everything with an action, apart from what is hidden at this size (the playlist side).
    std::set<std::string> want;
    // What Tab must reach is worked out from the window itself: visible, enabled, and with some
    // action besides taking the focus.
    for (auto* c : p.controls()) {
        QWidget* v = w.window->viewOf(c);
        if (!v || !v->isVisible() || !v->isEnabled()) continue;
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(v);
        auto* a = i->actionInterface();
        QStringList acts = a ? a->actionNames() : QStringList();
        acts.removeAll(QAccessibleActionInterface::setFocusAction());
        if (!acts.isEmpty()) want.insert(c->name());
    }
    // Guards the set itself: were it empty or short, the check that Tab reaches everything in it
    // would pass without proving much.
    for (const char* n : {"AMLedOff", "AMLed3", "MMLEDX6", "MMLEDX1", "MMLEDX2", "MMLEDX3", "MMLEDX4", "MMLEDX5",
                          "MMSwitch2", "Bypass", "PLAY", "sl0(14)"})
        EXPECT_TRUE(want.count(n)) << n;

    // Starts at PLAY, notes the focused control and sends a key until the focus is back at the
    // first name. It also ends when the focus leaves the control views, or after 200 steps if the
    // round never returns to PLAY.
    auto walk = [&](Qt::KeyboardModifiers mods) {
        std::vector<std::string> order;
        w.window->viewOf(&p.PLAY)->setFocus();
        for (int k = 0; k < 200; ++k) {
            auto* v = dynamic_cast<ui::ControlView*>(QApplication::focusWidget());
            if (!v) break;
            // The first step stands on PLAY itself, so coming back is only looked for once
            // something has been noted.
            if (!order.empty() && v->control().name() == order.front()) break;
            order.push_back(v->control().name());
            // Qt reports Shift+Tab as a key of its own, Backtab, so changing the modifier alone
            // would not do. sendEvent handles the key before it returns, so the focus has moved by
            // the next round.
            QKeyEvent press(QEvent::KeyPress, mods & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, mods);
            QApplication::sendEvent(v, &press);
        }
        return order;
    };
    std::vector<std::string> forward = walk(Qt::NoModifier), backward = walk(Qt::ShiftModifier);
    std::set<std::string> reached(forward.begin(), forward.end());
    for (const std::string& n : want) EXPECT_TRUE(reached.count(n)) << n << " is not reached by Tab";
    // The settings section row by row, left to right.
    const std::vector<std::string> rows{
        "SkipSilenceLed", "LevelLed(0)",  "LevelLed(1)", "LevelLed(2)", "PreampLed(0)", "PreampLed(1)", "PreampLed(2)",
        "PreampLed(3)",   "PreampLed(4)", "MMLEDSpin2",  "MMLEDSpin7",  "MMLEDSpin3",   "MMLEDSpin6",   "MMLEDSpin1",
        "MMLEDSpin5",     "MMSwitch2",    "MMSwitch1",   "MMSwitch4",   "MMSwitch3",    "MMLEDSpin4",   "MMLEDSpin8",
        "MMSwitchX1",     "AMLedOff",     "AMLed1",      "AMLed2",      "AMLed3",       "Bypass",       "BufferSwitch",
        "MMLEDX6",        "MMLEDX1",      "MMLEDX2",     "MMLEDX3",     "MMLEDX4",      "MMLEDX5"};
    // Picking out the settings controls keeps their Tab order, so the comparison fails on a wrong
    // order, a missing control or one met twice, while other controls may come in between.
    std::vector<std::string> settings;
    for (const std::string& n : forward)
        if (std::find(rows.begin(), rows.end(), n) != rows.end()) settings.push_back(n);
    EXPECT_EQ(settings, rows);
    // Shift+Tab goes the same round the other way.
    ASSERT_EQ(forward.size(), backward.size());
    // Both walks begin at PLAY, so index 0 is left out. If forward is PLAY, A, B, C, then backward
    // is PLAY, C, B, A, and forward[1] pairs with backward[3].
    for (size_t k = 1; k < forward.size(); ++k) EXPECT_EQ(forward[k], backward[forward.size() - k]);
    // The LEDs take Space as a click.
    QWidget* pick = w.window->viewOf(&p.MMLEDX5);
    // The click shows as a change of colour, so no particular colour is expected.
    kit::Color before = p.MMLEDX5.ledColor();
    pick->setFocus();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(pick, &space);
    EXPECT_NE(p.MMLEDX5.ledColor(), before);
}

}  // namespace

namespace {

// The playlist's rows are list items a screen reader reads and presses.
TEST(Accessible, PlaylistRowsAreItemsThatSelectAndAreToldWhenTheyChange) {
    // Follows three real songs through being added, selected, moved and removed, checking the
    // model, the row interfaces and the events after each step. The steps build on one another, so
    // their order matters.
    testing_support::Library lib;
    std::vector<std::string> songs{lib.song("one.wav", 2000), lib.song("two.wav", 2000), lib.song("three.wav", 2000)};
    testing_support::PlayerRig rig;
    player::Painel& p = rig.painel;
    // Built on the rig's panel and declared after it, so the window is gone before the panel is.
    ui::MainWindow window(p.window, p.controls());
    window.show();
    p.ShowPlayList.userClick();
    QWidget* view = window.viewOf(&p.PlayList);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    Listening l;
    // Set before the songs are opened, since row events are kept only for the list named here.
    l.list = view;
    static_cast<ui::ControlView*>(view)->refresh();  // the first look, taken and not told

    player::OpenPaths(p, songs);
    ASSERT_EQ(p.PlayList.listCount(), 3);
    int created = 0;
    // Exactly one event for each song: a row told twice would fail as surely as one left out.
    for (auto& [type, name] : l.rows) created += type == QAccessible::ObjectCreated;
    EXPECT_EQ(created, 3);
    // At least three, because the list may have children that are not rows; the last check counts
    // by role for the same reason.
    ASSERT_GE(list->childCount(), 3);
    for (int k = 0; k < 3; ++k) {
        QAccessibleInterface* row = list->child(k);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(nameOf(row), p.PlayList.list(k));
        EXPECT_EQ(list->indexOfChild(row), k);
        EXPECT_EQ(row->parent(), list);
        // Holds for whichever row the model has selected, or for none.
        EXPECT_EQ(row->state().selected, p.PlayList.listIndex() == k);
    }

    // Press selects, as a click does, and the selection is told with the row.
    l.children.clear();
    list->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(p.PlayList.listIndex(), 2);
    EXPECT_TRUE(list->child(2)->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);
    // Stops the test if nothing was told, as back() on an empty vector is undefined.
    ASSERT_FALSE(l.children.empty());
    // Only the last event is fixed: it must be a selection naming row 2. Others may come before
    // it.
    EXPECT_EQ(l.children.back(), std::pair(QAccessible::Selection, 2));

    // Moving a row up (the playlist is built again) tells the rows' new names;
    // removing one is a reorder.
    l.rows.clear();
    // Row 2 is still selected from the press above, so it changes places with row 1 and both names
    // have to be told.
    p.UpList.userClick();
    // A row may be told as renamed or as newly created; either lets a screen reader learn the
    // name, so both go into one set.
    std::set<std::string> told;
    for (auto& [type, name] : l.rows)
        if (type == QAccessible::NameChanged || type == QAccessible::ObjectCreated) told.insert(name);
    EXPECT_TRUE(told.count(p.PlayList.list(1)) && told.count(p.PlayList.list(2))) << p.PlayList.list(1);
    EXPECT_EQ(nameOf(list->child(1)), p.PlayList.list(1));
    // Fetched before the removal, to see what an interface still held by a screen reader says
    // afterwards.
    QAccessibleInterface* last = list->child(2);
    l.events.clear();
    p.PlayList.removeItem(2);
    EXPECT_EQ(l.count(QAccessible::ObjectReorder, view), 1);
    // The old interface must report itself invalid instead of answering for a row that no longer
    // exists.
    EXPECT_FALSE(last->isValid());
    int items = 0;
    for (int k = 0; k < list->childCount(); ++k) items += list->child(k)->role() == QAccessible::ListItem;
    EXPECT_EQ(items, 2);
}

}  // namespace

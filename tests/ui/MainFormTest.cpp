// The main window at work: what start-up sends, the output-device menu, the
// keyboard loop through the window, the record switch, the ways out and the
// shortcuts shared by the menu bar and the note list's pop-up menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <map>
#include <set>
#include <string>

#include "app/KeyPanel.h"
#include "app/SimpleCombo.h"
#include "app/Texts.h"
#include "midi/DeviceMenu.h"
#include "performance/KeyMap.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

// This unnamed namespace has its own copy, so it does not clash with the function of the same name
// in the layout tests.
QString U(const char* s) { return QString::fromUtf8(s); }

// The code of the key Z, equal to the tag of Panel8. Pressing it in these tests must therefore
// sound a note and lower that panel.
constexpr int kVkZ = 90;

// --- Start-up -----------------------------------------------------------------

TEST(MainFormStartUp, SendsOnlyTheChannelVolumeAndNoProgramChange) {
    FormFixture f;
    f.make();
    // A MIDI message packed with the status in the low byte: B0 is a controller change on the
    // first channel, 07 the volume and 7F the value 127. Comparing the whole list also shows that
    // nothing else was sent.
    EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{0x7F07B0u});
    EXPECT_EQ(f.midi.log, std::vector<std::string>{"open 0"});
    EXPECT_TRUE(f.instrument->output().MidiOutReady);
    // The key map is built for the initial octave.
    EXPECT_EQ(f.instrument->keys().KeyNote[kVkZ], 60);
    EXPECT_EQ(f.instrument->keys().KeyNote[81], 48);
}

TEST(MainFormStartUp, DeviceMenuListsTheMapperAndEveryDeviceWithTheMapperChecked) {
    FormFixture f;
    // Names have to be set before make(), since the window fills its device menu from them while
    // it is being made.
    f.midi.names = {std::string("Synth A"), std::string("Port B")};
    f.midi.mapperName = std::string("Mapper");
    f.make();
    const auto& items = f.ui->DeviceItems;
    // Guards the indexing in the loop below, which reads three items from both lists.
    ASSERT_EQ(items.size(), 3u);
    ASSERT_EQ(f.ui->N33->actions().size(), 3);
    const char* captions[] = {"Mapper", "Synth A", "Port B"};
    // The device number stored in each item is its position less one, which leaves -1 for the
    // mapper at the top.
    const int tags[] = {-1, 0, 1};
    const bool checked[] = {true, false, false};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // DeviceItems and the menu must hold the same actions in the same order, as other tests
        // trigger them through DeviceItems.
        EXPECT_EQ(f.ui->N33->actions()[k], items[k]);
        EXPECT_EQ(items[k]->text(), U(captions[k]));
        EXPECT_EQ(items[k]->data().toInt(), tags[k]);
        EXPECT_TRUE(items[k]->isCheckable());
        EXPECT_EQ(items[k]->isChecked(), checked[k]);
    }
    // Device 0 is the one open, under the mapper's check mark.
    EXPECT_EQ(f.midi.log, std::vector<std::string>{"open 0"});
}

TEST(MainFormStartUp, DevicesStillBeingReadAreListedAsSoonAsTheyAreInAfterTheWindowHasBeenSeen) {
    FormFixture f;
    f.midi.names = {std::string("Synth A"), std::string("Port B")};
    f.midi.mapperName = std::string("Mapper");
    // Makes the device list count as still being read, so that the window has to start with the
    // mapper alone.
    f.midi.listPending = true;
    f.make();
    // The window waits for the default device only.
    EXPECT_EQ(f.midi.listQueries, 0);
    EXPECT_EQ(f.midi.log, std::vector<std::string>{"open 0"});
    ASSERT_EQ(f.ui->N33->actions().size(), 1);
    EXPECT_EQ(f.ui->N33->actions()[0]->text(), U("Mapper"));
    EXPECT_TRUE(f.ui->N33->actions()[0]->isChecked());

    // Seen, with the list still being read: nothing waits for it.
    bool seen = false;
    // Serves as a signal that the window has been painted. The lambda writes to a local variable,
    // which must still exist when it runs, hence the wait below.
    f.form->AfterFirstPaint([&seen] { seen = true; });
    ASSERT_TRUE(f.showAndStartLoop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen; }, 10000));
    // Gives a wrong query time to happen. Without the pause, the two checks below would pass
    // simply because the event loop had not run long enough.
    QTest::qWait(100);
    EXPECT_EQ(f.midi.listQueries, 0);
    EXPECT_EQ(f.ui->N33->actions().size(), 1);

    f.midi.listPending = false;
    // Nothing tells the window that the list is ready; it has to find out while the event loop
    // runs, which qWaitFor() keeps going.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.ui->N33->actions().size() == 3; }, 10000));
    const auto actions = f.ui->N33->actions();
    const char* captions[] = {"Mapper", "Synth A", "Port B"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(actions[k]->text(), U(captions[k]));
        // The mapper must keep its check mark when the devices are added after it.
        EXPECT_EQ(actions[k]->isChecked(), k == 0);
    }
}

TEST(MainFormStartUp, WithoutAnyDeviceWarnsAndClosesAtTheFirstActivation) {
    FormFixture f;
    // No device names are set either, so neither the mapper nor a device is left to open.
    f.midi.mapperName.reset();  // the mapper's capabilities cannot be read
    f.make();
    // The warning comes during make(), before the window is shown. The prompts are recorded
    // instead of displayed, so the test does not block on them.
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_FALSE(f.prompts.shown[0].question);
    EXPECT_EQ(f.prompts.shown[0].title, U(kDeviceWarningCaption));
    EXPECT_EQ(f.prompts.shown[0].text, U(kDeviceBusyText));
    EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Warning);
    EXPECT_TRUE(f.instrument->run().Running());  // the window is still made and shown

    f.form->show();
    // show() makes the window visible at once, so this wait cannot succeed too early. It ends when
    // the window has closed by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.form->isVisible(); }, 10000));
    EXPECT_FALSE(f.instrument->run().Running());
    EXPECT_FALSE(f.instrument->driver().active());
    EXPECT_TRUE(f.midi.log.empty());  // nothing opened, nothing closed
    EXPECT_TRUE(f.midi.sent.empty());
}

// Counts the paint events a window gets.
struct PaintCounter : QObject {
    int paints = 0;
    // Sees each event before the window does. Returning false passes it on; true would swallow the
    // paint that the test is waiting for.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(MainFormStartUp, WorkForAfterTheFirstPaintRunsOnceThePaintIsDoneAndLaterWorkAtOnce) {
    FormFixture f;
    f.make();
    PaintCounter counter;
    f.form->installEventFilter(&counter);
    // Holds the paint count at the moment each piece of work ran. A 0 would mean that the work ran
    // before the first paint.
    std::vector<int> paintsSeen;  // by each piece of work, when it ran
    f.form->AfterFirstPaint([&] { paintsSeen.push_back(counter.paints); });
    f.form->AfterFirstPaint([&] { paintsSeen.push_back(counter.paints); });
    // Gives work that does not wait for a paint the chance to run too soon, while the window is
    // still hidden.
    QCoreApplication::processEvents();
    EXPECT_TRUE(paintsSeen.empty());  // not before the window is shown

    f.form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paintsSeen.size() == 2; }, 10000));
    // At least 1, because the platform may paint more than once before the work gets its turn.
    EXPECT_GE(paintsSeen[0], 1);
    EXPECT_GE(paintsSeen[1], 1);
    // Work given afterwards runs at once, and nothing runs twice.
    f.form->AfterFirstPaint([&] { paintsSeen.push_back(-1); });
    // No events were processed since the call, so a third entry proves that the work ran inside
    // AfterFirstPaint() itself.
    EXPECT_EQ(paintsSeen.size(), 3u);
    // Asks for another paint. Work that was kept after its first run would run again here and
    // lengthen the list.
    f.form->update();
    QTest::qWait(50);
    EXPECT_EQ(paintsSeen.size(), 3u);
}

TEST(MainFormStartUp, WorkForAfterTheFirstPaintRunsThroughTheErrorReport) {
    FormFixture f;
    f.make();
    bool after = false;
    // Throws on purpose, and it is registered first. The wait below is for the second piece of
    // work, so it also shows that the exception did not stop the queue.
    f.form->AfterFirstPaint([] { throw CommandError::ReadFailed(); });
    f.form->AfterFirstPaint([&] { after = true; });
    f.form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return after; }, 10000));
    ASSERT_EQ(f.prompts.shown.size(), 1u);  // reported; the work after it still ran
    EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
}

// --- Device switch ------------------------------------------------------------

struct SwitchFixture : FormFixture {
    // Starts with two devices and a program other than 0, then clears the record, so that the
    // tests see just what the switch itself does. Device 0 stays open.
    SwitchFixture() {
        midi.names = {std::string("Synth A"), std::string("Port B")};
        make();
        ui->Instruments->setItemIndex(25);
        midi.clear();
    }
    // Check marks in menu order: the mapper, then device 0, then device 1.
    std::vector<bool> checks() const {
        std::vector<bool> c;
        for (QAction* a : ui->DeviceItems) c.push_back(a->isChecked());
        return c;
    }
};

TEST(MainFormDeviceSwitch, SuccessMovesTheCheckMarkAndResendsTheProgram) {
    SwitchFixture f;
    f.ui->DeviceItems[2]->trigger();  // "Port B", device 1
    EXPECT_TRUE(f.prompts.shown.empty());
    // The old device is closed before the new one is opened, so a failed open leaves nothing open.
    EXPECT_EQ(f.midi.log, (std::vector<std::string>{"close 0", "open 1"}));
    // Sent to device 1: C0 is a program change on the first channel and 19 is 25 in hexadecimal,
    // the instrument chosen in the fixture. The new device would otherwise not know which one is
    // selected.
    EXPECT_EQ(f.midi.sent, (std::vector<SentWord>{{1, 0x19C0u}}));
    EXPECT_EQ(f.checks(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(f.instrument->output().MidiOutReady);

    f.ui->DeviceItems[0]->trigger();  // the mapper
    // Choosing the mapper opens -1 itself, unlike start-up, which opens device 0 while the mapper
    // has the check mark.
    EXPECT_EQ(f.midi.log, (std::vector<std::string>{"close 0", "open 1", "close 1", "open -1"}));
    EXPECT_EQ(f.checks(), (std::vector<bool>{true, false, false}));
}

TEST(MainFormDeviceSwitch, FailureWarnsAndKeepsTheOldCheckMark) {
    SwitchFixture f;
    f.midi.failingOpens = {1};
    f.ui->DeviceItems[2]->trigger();
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_FALSE(f.prompts.shown[0].question);
    EXPECT_EQ(f.prompts.shown[0].title, U(kDeviceWarningCaption));
    EXPECT_EQ(f.prompts.shown[0].text, U(kDeviceOpenFailedText));
    EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Warning);
    // The failed open leaves no entry, but the old device has been closed by then.
    EXPECT_EQ(f.midi.log, std::vector<std::string>{"close 0"});
    EXPECT_EQ(f.checks(), (std::vector<bool>{true, false, false}));
    // The check mark still stands at the old item although no device is open, so this flag, not
    // the menu, tells whether notes can be sent.
    EXPECT_FALSE(f.instrument->output().MidiOutReady);

    // A working item afterwards opens without a close attempt.
    f.ui->DeviceItems[1]->trigger();
    // The record still holds the first "close 0". A second one would mean that the program had
    // tried to close a device that was not open.
    EXPECT_EQ(f.midi.log, (std::vector<std::string>{"close 0", "open 0"}));
    EXPECT_EQ(f.checks(), (std::vector<bool>{false, true, false}));
}

// --- The keyboard loop through the window ----------------------------------------

TEST(MainFormLoop, KeyZSoundsLowersItsKeyAndReleaseSilencesAndRaisesIt) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showAndStartLoop());
    KeyPanel* panel8 = f.form->findChild<KeyPanel*>("Panel8");
    f.midi.clear();

    // Press() sets the state of the key and pass() lets the keyboard loop look at it. Without the
    // pass, nothing is sent.
    f.source.Press(kVkZ);
    f.pass();
    // 90 is note on for the first channel, 3C the note 60 and 7F the velocity 127.
    EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{0x7F3C90u});
    EXPECT_FALSE(panel8->isRaised());
    for (KeyPanel* p : f.ui->Panels)
        if (p != panel8) {
            EXPECT_TRUE(p->isRaised()) << p->objectName().toStdString();
        }

    f.source.Release(kVkZ);
    f.pass();
    // The record was not cleared, so both words are there. The second is note on for 60 with
    // velocity 0, which MIDI treats as note off.
    EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{0x7F3C90u, 0x3C90u}));
    EXPECT_TRUE(panel8->isRaised());
    EXPECT_EQ(RowCount(f.ui->rmbNotes), 0);  // recording is off
}

TEST(MainFormLoop, WhileRecordingAReleasedKeyIsAppendedAndSelected) {
    FormFixture f;
    f.make();
    // Shortcuts and focus need an active window, so being visible is not enough here.
    ASSERT_TRUE(f.showActive());
    // Puts a row in the list beforehand, so that the recorded note has to land at index 1, at the
    // end, and take the selection.
    f.form->notes().Append("-1(100)");

    // Ctrl+A: the record switch.
    QTest::keyClick(f.form.get(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(f.instrument->recorder().RecordingOn());
    EXPECT_TRUE(f.ui->N4->isChecked());

    f.ui->rmbNotes->setFocus();  // a handled key moves the focus to the octave slider
    f.source.Press(kVkZ);
    f.pass();
    // The clock is moved by hand, so the recorded length is exactly 250 and does not depend on the
    // speed of the machine. The row then reads note 60, length 250.
    f.clock.AdvanceMs(250);
    f.source.Release(kVkZ);
    f.pass();
    ASSERT_EQ(RowCount(f.ui->rmbNotes), 2);
    EXPECT_EQ(RowText(f.ui->rmbNotes, 1), "60(250)");
    EXPECT_EQ(CurrentRow(f.ui->rmbNotes), 1);
    EXPECT_TRUE(RowSelected(f.ui->rmbNotes, 1));
    EXPECT_TRUE(f.ui->TrackBar1->hasFocus());

    // The record switch again: off, check mark cleared, nothing appended.
    f.ui->N4->trigger();
    EXPECT_FALSE(f.instrument->recorder().RecordingOn());
    EXPECT_FALSE(f.ui->N4->isChecked());
    f.source.Press(kVkZ);
    f.pass();
    f.source.Release(kVkZ);
    f.pass();
    // The note was played but not added, so the list keeps the two rows it had while recording.
    EXPECT_EQ(RowCount(f.ui->rmbNotes), 2);
}

TEST(MainFormLoop, FocusInAnEditorBlocksTheKeys) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    // For the instrument list, it is the inner editor that gets the focus, not the combo around
    // it.
    QWidget* editors[] = {f.ui->nte, f.ui->lng, f.ui->Instruments->editor()};
    for (QWidget* editor : editors) {
        SCOPED_TRACE(editor->objectName().toStdString());
        editor->setFocus();
        // If the focus did not arrive, the silence checked below would prove nothing.
        ASSERT_TRUE(editor->hasFocus());
        EXPECT_TRUE(f.form->EditorsFocused());
        f.midi.clear();
        f.source.Press(kVkZ);
        f.pass();
        EXPECT_TRUE(f.midi.sent.empty());
        EXPECT_TRUE(f.form->findChild<KeyPanel*>("Panel8")->isRaised());
        // Lets the key go before the next round, so that its press is again a change from up to
        // down.
        f.source.Release(kVkZ);
        f.pass();
    }
    // The note list is not an editor, so the keys play while it has the focus, as the recording
    // test shows.
    f.ui->rmbNotes->setFocus();
    EXPECT_FALSE(f.form->EditorsFocused());
    EXPECT_TRUE(f.form->NotesFocused());
}

TEST(MainFormLoop, OctaveSliderRebuildsTheKeyMapAndItsHint) {
    FormFixture f;
    f.make();
    // The signal of the slider is handled within this call, so the results can be read at once
    // without showing the window.
    f.ui->TrackBar1->setValue(7);
    EXPECT_EQ(f.instrument->keys().CurrentOctave, 7);
    EXPECT_EQ(f.ui->TrackBar1->toolTip(), U("Октава 7"));
    // Two octaves above the initial setting: 60 + 2 * 12 = 84.
    EXPECT_EQ(f.instrument->keys().KeyNote[kVkZ], 84);
    f.ui->TrackBar1->setValue(1);
    // Q in the lowest octave is note 0, the bottom of the MIDI range, so the slider cannot go
    // below 1 without leaving it.
    EXPECT_EQ(f.instrument->keys().KeyNote[81], 0);
    EXPECT_EQ(f.ui->TrackBar1->toolTip(), U("Октава 1"));
}

// --- The ways out ---------------------------------------------------------------

enum class WayOut { EscKey, CloseRequest, ExitItem, ExitShortcut, TrayExitItem };

// Carries just the parameter. Each test makes its own FormFixture, so every way out starts with a
// fresh window.
class MainFormWayOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(MainFormWayOut, ClearsRunningClosesTheDeviceAndTheWindow) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    f.source.Press(kVkZ);  // a note sounding at the close is released first
    f.pass();
    // Drops the note on that was just sent. What remains at the end was caused by closing.
    f.midi.clear();

    switch (GetParam()) {
        case WayOut::EscKey:
            // Goes through the key source and the loop, not through a Qt key event, so it needs a
            // pass to take effect.
            f.source.Press(27);
            f.pass();
            break;
        case WayOut::CloseRequest:
            f.form->close();
            break;
        case WayOut::ExitItem:
            f.ui->N2->trigger();
            break;
        case WayOut::ExitShortcut:
            QTest::keyClick(f.form.get(), Qt::Key_D, Qt::ControlModifier);
            break;
        case WayOut::TrayExitItem:
            // Triggers the action directly, so this case works on a machine without a notification
            // area.
            f.ui->N20->trigger();
            break;
    }
    EXPECT_FALSE(f.instrument->run().Running());
    EXPECT_FALSE(f.form->isVisible());
    // One entry, so the device is closed once even where one way out leads into another.
    EXPECT_EQ(f.midi.log, std::vector<std::string>{"close 0"});
    // The sounding note is silenced on device 0. Had the device been closed without it, the note
    // could go on sounding.
    EXPECT_EQ(f.midi.sent, (std::vector<SentWord>{{0, 0x3C90u}}));
    // The loop has stopped: later key changes reach nothing.
    f.midi.clear();
    // Changes both keys, one up and one down, so that a loop still running would have something to
    // send.
    f.source.Release(kVkZ);
    f.source.Press(81);
    f.pass();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.midi.sent.empty());
}

INSTANTIATE_TEST_SUITE_P(AllWays, MainFormWayOut,
                         ::testing::Values(WayOut::EscKey, WayOut::CloseRequest, WayOut::ExitItem,
                                           WayOut::ExitShortcut, WayOut::TrayExitItem),
                         [](const ::testing::TestParamInfo<WayOut>& info) -> std::string {
                             // Gives each case a readable name in the test report instead of a
                             // number. GoogleTest requires these names to be unique and made of
                             // letters, digits and underscores.
                             switch (info.param) {
                                 case WayOut::EscKey: return "EscKey";
                                 case WayOut::CloseRequest: return "CloseRequest";
                                 case WayOut::ExitItem: return "ExitItemN2";
                                 case WayOut::ExitShortcut: return "ExitShortcutCtrlD";
                                 case WayOut::TrayExitItem: return "TrayExitItemN20";
                             }
                             // Reached for a value outside the enumeration. Without it, the
                             // function could end without returning a string.
                             return "Unknown";
                         });

// --- Shortcuts --------------------------------------------------------------------

struct SharedKeyRow {
    // The same key belongs to two actions, and the focus decides which of them fires.
    Qt::Key key;
    const char* listItem;  // the note list's pop-up item
    const char* barItem;   // the menu bar's item
};

TEST(MainFormShortcuts, SharedKeysFireTheListItemInTheListAndTheBarItemElsewhere) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    const SharedKeyRow rows[] = {
        {Qt::Key_F5, "N9", "N15"},   {Qt::Key_F6, "N10", "N16"},  {Qt::Key_F9, "N13", "mid1"},
        {Qt::Key_F10, "txt1", "txt3"}, {Qt::Key_F11, "txt2", "txt4"},
    };
    for (const SharedKeyRow& row : rows) {
        SCOPED_TRACE(row.listItem);
        // The spies are made anew in each round, so their counts start at 0 for each key.
        QSignalSpy listSpy(f.form->findChild<QAction*>(row.listItem), &QAction::triggered);
        QSignalSpy barSpy(f.form->findChild<QAction*>(row.barItem), &QAction::triggered);
        // The clear command's question took the activation; give it back.
        ASSERT_TRUE(f.showActive());
        f.ui->rmbNotes->setFocus();
        QTest::keyClick(f.ui->rmbNotes, row.key);
        EXPECT_EQ(listSpy.count(), 1);
        // Both counts matter: Qt fires neither action if it finds the shortcut ambiguous, and the
        // wrong one if the focus is ignored.
        EXPECT_EQ(barSpy.count(), 0);
        // The casts give both pointers one type, which the braced list needs. A slider and an edit
        // box stand for places outside the list.
        for (QWidget* elsewhere : {static_cast<QWidget*>(f.ui->TrackBar1),
                                   static_cast<QWidget*>(f.ui->nte)}) {
            ASSERT_TRUE(f.showActive());
            elsewhere->setFocus();
            QTest::keyClick(elsewhere, row.key);
        }
        EXPECT_EQ(listSpy.count(), 1);
        // One for the slider and one for the edit box, while the count of the list's item stays at
        // 1 from before.
        EXPECT_EQ(barSpy.count(), 2);
    }
}

struct ListKeyRow {
    // Key and modifiers in one value. A plain key such as Qt::Key_Delete converts to it without
    // modifiers.
    QKeyCombination key;
    const char* item;
};

TEST(MainFormShortcuts, NoteListKeysActOnlyWhileTheListHasTheFocus) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    const ListKeyRow rows[] = {
        {Qt::Key_Delete, "N11"},
        {Qt::Key_Insert, "N12"},
        {Qt::ControlModifier | Qt::Key_F1, "N26"},
        {Qt::ControlModifier | Qt::Key_F7, "N32"},
    };
    for (const ListKeyRow& row : rows) {
        SCOPED_TRACE(row.item);
        QSignalSpy spy(f.form->findChild<QAction*>(row.item), &QAction::triggered);
        // The focus goes elsewhere first, so a shortcut that works in the whole window is caught
        // by the count of 0.
        f.ui->TrackBar1->setFocus();
        // keyClick() takes key and modifiers apart, so the combination is split again.
        QTest::keyClick(f.ui->TrackBar1, row.key.key(), row.key.keyboardModifiers());
        EXPECT_EQ(spy.count(), 0);
        f.ui->rmbNotes->setFocus();
        QTest::keyClick(f.ui->rmbNotes, row.key.key(), row.key.keyboardModifiers());
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST(MainFormShortcuts, MenuKeysWinOverTheEditBoxes) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    f.ui->nte->setFocus();
    QTest::keyClick(f.ui->nte, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(f.instrument->recorder().RecordingOn());
    // Ctrl+A in a line edit selects its text. An empty selection shows that the shortcut was taken
    // before the box saw the key.
    EXPECT_TRUE(f.ui->nte->selectedText().isEmpty());  // the edit box did not take it
}

// The menu rows stay sound as commands are added: each stands in a menu made
// before it, names are unique, only items run handlers, no key is given to
// two items of the menu bar or two of the note list's menu (Qt would fire
// neither), and no key plays a note (a note key sounds with Ctrl or Shift
// too) but the exit's Ctrl+D, which the program has always had.
TEST(MenuRows, EachStandsInAMenuBeforeItAndNoKeyIsTakenTwiceOrPlaysANote) {
    std::set<std::string> names, menus;
    std::map<std::string, std::string> top;
    std::map<std::string, std::set<int>> keysUnder;
    std::set<int> noteKeys;
    for (const KeyBinding& b : kKeyBindings) noteKeys.insert(static_cast<unsigned char>(b.caption[0]));
    for (const MenuRow& row : kMenuRows) {
        const std::string name = row.name;
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "named twice";
        const bool ownMenu = row.parent == kMenuBar || row.parent == kPopup;
        EXPECT_TRUE(ownMenu || menus.count(row.parent)) << "stands in no menu made before it";
        EXPECT_TRUE(row.kind == MenuRow::Kind::Menu || row.parent != kPopup);
        EXPECT_EQ(row.kind == MenuRow::Kind::Item, row.run != nullptr);
        top[name] = ownMenu ? name : top[row.parent];
        if (row.kind == MenuRow::Kind::Menu) menus.insert(name);
        if (!row.shortcut) continue;
        const QKeyCombination key = QKeyCombination::fromCombined(row.shortcut);
        EXPECT_TRUE(keysUnder[top[name]].insert(row.shortcut).second) << "key taken twice in one menu";
        if (name != "N2") {
            EXPECT_EQ(noteKeys.count(static_cast<int>(key.key())), 0u) << "the key plays a note";
        }
    }
}

TEST(MainFormNotesMenu, RightButtonOverTheListOpensItsPopUpMenu) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    // In a scrolling list the mouse events arrive at the viewport, not at the list itself, so the
    // event is sent there.
    QWidget* viewport = f.ui->rmbNotes->viewport();
    // Takes the point twice, in the viewport and on the screen. The menu is expected at the screen
    // position.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10),
                            viewport->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(viewport, &click);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.ui->NotesMenu->isVisible(); }, 10000));
    EXPECT_EQ(f.ui->NotesMenu->pos(), viewport->mapToGlobal(QPoint(10, 10)));
    // An open pop-up menu holds on to the input, so it is closed before the test ends.
    f.ui->NotesMenu->close();
    EXPECT_EQ(f.ui->rmbNotes->contextMenuPolicy(), Qt::CustomContextMenu);
}

// --- The keys' look -----------------------------------------------------------------

TEST(KeyPanelLook, RaisedAtRestLoweredWhilePressed) {
    FormFixture f;
    f.make();
    // One white and one black key, since the bevel is the same for both and the face differs.
    struct Row {
        const char* name;
        QColor face;
    } rows[] = {{"Panel8", QColor(255, 251, 240)}, {"Panel27", QColor(0, 0, 0)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KeyPanel* p = f.form->findChild<KeyPanel*>(row.name);
        // grab() draws the widget into an image without the window being shown.
        const QImage raised = p->grab().toImage();
        p->setRaised(false);
        const QImage lowered = p->grab().toImage();
        p->setRaised(true);
        const int w = p->width(), h = p->height();
        // Two-pixel bevel: lit top-left when raised, lit bottom-right when lowered.
        for (int i : {0, 1}) {
            EXPECT_EQ(QColor(raised.pixel(w / 2, i)), QColor(255, 255, 255));
            // Counts from the lower edge: with a height of 150, rows 149 and 148.
            EXPECT_EQ(QColor(raised.pixel(w / 2, h - 1 - i)), QColor(128, 128, 128));
            EXPECT_EQ(QColor(lowered.pixel(w / 2, i)), QColor(128, 128, 128));
            EXPECT_EQ(QColor(lowered.pixel(w / 2, h - 1 - i)), QColor(255, 255, 255));
            // The left edge, below the middle: y = 95 for the white key and 65 for the black one.
            EXPECT_EQ(QColor(lowered.pixel(i, h / 2 + 20)), QColor(128, 128, 128));
        }
        // This point and the next lie inside the bevel, so they show the face colour and prove
        // that the bevel is no wider than it should be there.
        EXPECT_EQ(QColor(raised.pixel(w / 2, h - 6)), row.face);
        EXPECT_EQ(QColor(raised.pixel(3, 5)), row.face);
    }
}

TEST(KeyPanelLook, RaisingARaisedKeyDoesNotRepaintIt) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    KeyPanel* p = f.form->findChild<KeyPanel*>("Panel8");
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    // Handles paints still waiting from showing the window. The counter is attached after this, so
    // they are not counted.
    QCoreApplication::processEvents();
    p->installEventFilter(&counter);

    for (int i = 0; i < 5; ++i) {
        // Reaches the panel through the key lights, as the keyboard loop's result does, while the
        // next line calls the panel directly. Neither may cause a paint when the key is already
        // up.
        f.instrument->lights().Hold(kVkZ, false);
        p->setRaised(true);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);

    // The counterpart: a real change must repaint. It also shows that the counter works, so the 0
    // above means something.
    f.instrument->lights().Hold(kVkZ, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 10000));
    EXPECT_FALSE(p->isRaised());
    p->removeEventFilter(&counter);
}

}  // namespace
}  // namespace velkaro::testing

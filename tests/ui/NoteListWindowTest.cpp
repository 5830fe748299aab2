// The note list on the window: clicking and moving through the entries,
// the editing commands of its pop-up menu, playing the list with F5, the
// failures shown by the error report, and the entries' bytes kept as they
// came.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/KeyPanel.h"
#include "app/Startup.h"
#include "performance/KeyMap.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {


// The window, shown and active, with its note list filled; time passes
// while its waits sleep.
struct ListFixture : FormFixture {
    // Tests start from the same state: the entries are in the list, no row is selected and
    // CurrentEntry is 0. The order counts, because the form must exist before its notes can be
    // filled, and the MIDI log and the timeline are emptied last so that nothing from the setup
    // shows up in a test's results.
    explicit ListFixture(std::vector<std::string> entries = {}) {
        make();
        // The result is kept for the tests to assert, because a fatal gtest assertion returns from
        // its function and cannot be used in a constructor.
        shown = showActive();
        form->notes().SetAll(std::move(entries));
        midi.clear();
        time.reset();
    }
    WaitTimeline time{*this};
    QListView* list() { return ui->rmbNotes; }
    std::vector<std::string> entries() { return form->notes().All(); }
    // The selected row and CurrentEntry are two separate indexes. A click sets both, but a rest
    // moves only the selection and SetCurrentEntry() moves only the other, so tests check them one
    // by one.
    int selectedRow() { return form->notes().Selected(); }
    // A left click on the entry at row, as the user makes it.
    void clickEntry(int row) {
        // The row is scrolled into view before its rectangle is read; visualRect() is in viewport
        // coordinates, and for a row scrolled out the centre would lie outside the viewport, where
        // a click hits nothing.
        const QModelIndex item = Row(list(), row);
        list()->scrollTo(item);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(item).center());
    }
    // A double-click at a point of the list's viewport, as the window
    // system delivers it (press, release, press, release).
    void doubleClickAt(QPoint pos) {
        // The event goes to the window and not to the viewport widget, so the point has to be
        // converted from the viewport's coordinates to the form's.
        QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {},
                           list()->viewport()->mapTo(form.get(), pos));
    }
    // Runs a command from the event loop, as a menu or a key runs it (the
    // keyboard loop makes no pass while a command is being handled).
    void dispatch(const std::function<void()>& command) {
        // The flag is set only after the command has returned, so dispatch() comes back when a
        // playback started by the command is over. The locals captured by reference stay alive
        // meanwhile because the wait is in this same function. The limit of 60000 ms is real time,
        // not time on the timeline.
        bool done = false;
        QTimer::singleShot(0, [&] {
            command();
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    }
    void focusList() {
        list()->setFocus(Qt::OtherFocusReason);
        // A failed assertion here leaves only this helper; the test that called it goes on, with
        // the failure recorded.
        ASSERT_TRUE(list()->hasFocus());
    }
    // The key goes to the widget that has the focus at this moment, so a test chooses the receiver
    // first, with focusList() or setFocus().
    void key(QKeyCombination k) { QTest::keyClick(QApplication::focusWidget(), k.key(), k.keyboardModifiers()); }
    bool shown = false;
};

using Entries = std::vector<std::string>;

// --- Clicking an entry ---------------------------------------------------------------

struct ClickRow {
    Entries entries;
    int row;
    // The value set on the tempo slider. At 120 the durations play as written, and other values
    // scale them by 120 / tempo: at 60 an entry of 250 sounds for 250 * 120 / 60 = 500 ms.
    int tempo;
    const char* nte;
    const char* lng;
    // The words expected at the output, with their times in milliseconds since the last reset of
    // the timeline.
    std::vector<Timed> played;
    // The time the whole click takes. It is kept apart from the events because a rest sends
    // nothing and still lasts.
    int64_t lastsMs;
};

TEST(NoteListClick, ShowsTheEntryMakesItCurrentAndPlaysIt) {
    // The row at tempo 70 shows where the rounding happens. 250 is ten whole steps of 25 ms, and
    // scaled it is 250 * 120 / 70 = 428.57, heard as 428. That is no multiple of 25, so the steps
    // are applied to the written duration and not to the scaled one.
    const ClickRow rows[] = {
        {{"60(250)", "62(500)"}, 0, 120, "60", "250", {{0, NoteOn(60)}, {250, NoteOff(60)}}, 250},
        {{"60(250)", "62(500)"}, 1, 120, "62", "500", {{0, NoteOn(62)}, {500, NoteOff(62)}}, 500},
        // Leading blanks are skipped.
        {{"1(1)", " 60(250)"}, 1, 120, "60", "250", {{0, NoteOn(60)}, {250, NoteOff(60)}}, 250},
        // A rest only waits.
        {{"-1(125)"}, 0, 120, "-1", "125", {}, 125},
        // The player's 25 ms steps: 260 plays as 250, 24 as no time.
        {{"64(260)"}, 0, 120, "64", "260", {{0, NoteOn(64)}, {250, NoteOff(64)}}, 250},
        {{"64(24)"}, 0, 120, "64", "24", {{0, NoteOn(64)}, {0, NoteOff(64)}}, 0},
        // The tempo slider scales what is played, not what is shown.
        {{"60(250)"}, 0, 60, "60", "250", {{0, NoteOn(60)}, {500, NoteOff(60)}}, 500},
        {{"60(250)"}, 0, 70, "60", "250", {{0, NoteOn(60)}, {428, NoteOff(60)}}, 428},
        // A negative duration plays as no time.
        {{"60(-5000)"}, 0, 120, "60", "-5000", {{0, NoteOn(60)}, {0, NoteOff(60)}}, 0},
        // Hexadecimal note numbers.
        {{"$3C(250)"}, 0, 120, "60", "250", {{0, NoteOn(60)}, {250, NoteOff(60)}}, 250},
        // A list longer than the box shows: the click after scrolling.
        {{"1(1)", "2(2)", "3(3)", "4(4)", "5(5)", "6(6)", "7(7)", "8(8)", "9(9)", "10(10)", "11(11)",
          "12(12)", "13(13)", "72(50)"},
         13, 120, "72", "50", {{0, NoteOn(72)}, {50, NoteOff(72)}}, 50},
    };
    for (const ClickRow& row : rows) {
        SCOPED_TRACE(row.entries[row.row] + " at tempo " + std::to_string(row.tempo));
        ListFixture f(row.entries);
        ASSERT_TRUE(f.shown);
        // The tempo is set through the slider and then read back from the player, so a slider that
        // did not reach the player fails here and not later as a puzzling difference in times.
        f.ui->TrackBar2->setValue(row.tempo);
        ASSERT_EQ(f.instrument->player().FileTempo(), row.tempo);
        WaitTimeline& time = f.time;
        time.reset();
        // The playback runs inside the handling of the click, so when this returns the entry has
        // been played to its end and the checks below need no further waiting.
        f.clickEntry(row.row);
        EXPECT_TRUE(f.prompts.shown.empty());
        EXPECT_EQ(f.form->notes().CurrentEntry(), row.row);
        EXPECT_EQ(f.selectedRow(), row.row);
        EXPECT_EQ(f.ui->nte->text(), U(row.nte));
        EXPECT_EQ(f.ui->lng->text(), U(row.lng));
        EXPECT_EQ(time.events(), row.played);
        EXPECT_EQ(time.elapsedMs(), row.lastsMs);
        EXPECT_FALSE(f.instrument->waiter().PlaybackBusy());
        EXPECT_EQ(f.entries(), row.entries);  // nothing changed in the list
    }
}

TEST(NoteListClick, DoubleClickOnAnEntryPlaysIt) {
    ListFixture f({"60(250)", "62(100)"});
    ASSERT_TRUE(f.shown);
    WaitTimeline& time = f.time;
    time.reset();
    f.doubleClickAt(f.list()->visualRect(Row(f.list(), 1)).center());
    EXPECT_EQ(f.form->notes().CurrentEntry(), 1);
    EXPECT_EQ(f.ui->nte->text(), U("62"));
    EXPECT_EQ(f.ui->lng->text(), U("100"));
    // Each play is the whole entry, one after the other.
    const std::vector<Timed> played = time.events();
    ASSERT_FALSE(played.empty());
    ASSERT_EQ(played.size() % 2, 0u);
    // How many times the double-click plays the entry is left open, as long as it is at least
    // once. Pair i / 2 must start where the one before it ended: the first is on at 0 and off at
    // 100, a second would be on at 100 and off at 200. Overlapping or cut plays would break this
    // pattern.
    for (size_t i = 0; i < played.size(); i += 2) {
        EXPECT_EQ(played[i], (Timed{static_cast<int64_t>(i / 2) * 100, NoteOn(62)}));
        EXPECT_EQ(played[i + 1], (Timed{static_cast<int64_t>(i / 2 + 1) * 100, NoteOff(62)}));
    }
}

TEST(NoteListClick, DoubleClickOnAnEmptyListReportsIndexMinusOne) {
    ListFixture f;
    ASSERT_TRUE(f.shown);
    // With no rows there is nothing under the point and nothing selected, so the index handed on
    // is -1. It is stored in CurrentEntry before the entry is read and the read fails, and the
    // edit boxes keep the texts they start with, -1 and 100.
    f.doubleClickAt(QPoint(20, 20));
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].text, U("List index out of bounds (-1)"));
    EXPECT_EQ(f.prompts.shown[0].title, U("Velkaro"));
    EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
    EXPECT_EQ(f.form->notes().CurrentEntry(), -1);
    EXPECT_EQ(f.ui->nte->text(), U("-1"));
    EXPECT_EQ(f.ui->lng->text(), U("100"));
    EXPECT_TRUE(f.midi.sent.empty());
}

struct ClickFailureRow {
    const char* entry;
    const char* message;
};

TEST(NoteListClick, AnEntryThatDoesNotParseIsReportedAndNothingPlays) {
    // The quoted text tells which part failed. In "60 (250)" the duration is good and the note
    // fails with its trailing blank kept in the message. "60" has no bracket at all, so its
    // duration text is empty. A leading blank is accepted, as the click test shows, but a trailing
    // one is not.
    const ClickFailureRow rows[] = {
        {"60 (250)", "'60 ' is not a valid integer value."},
        {"60", "'' is not a valid integer value."},  // the empty duration text, before the note
        {"60(2x0)", "'2x0' is not a valid integer value."},
        {"(250)", "'' is not a valid integer value."},  // the note text is empty
        {"60(250 )", "'250 ' is not a valid integer value."},
    };
    for (const ClickFailureRow& row : rows) {
        SCOPED_TRACE(row.entry);
        ListFixture f({"62(100)", row.entry});
        ASSERT_TRUE(f.shown);
        // Marker values that no entry here contains. They must survive the failed click: in "60
        // (250)" the duration alone could be read, yet lng still shows 8, so neither box is
        // written until both parts have been read.
        f.ui->nte->setText(QStringLiteral("7"));
        f.ui->lng->setText(QStringLiteral("8"));
        f.clickEntry(1);
        ASSERT_EQ(f.prompts.shown.size(), 1u);
        EXPECT_EQ(f.prompts.shown[0].text, U(row.message));
        EXPECT_EQ(f.prompts.shown[0].title, U("Velkaro"));
        EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
        EXPECT_EQ(f.form->notes().CurrentEntry(), 1);  // set before the failing step
        EXPECT_EQ(f.ui->nte->text(), U("7"));
        EXPECT_EQ(f.ui->lng->text(), U("8"));
        EXPECT_TRUE(f.midi.sent.empty());
    }
}

// --- Moving the selection with the keys -----------------------------------------------

struct MoveRow {
    Qt::Key key;
    int row;  // the selected entry afterwards
};

TEST(NoteListKeys, MovingTheSelectionIsAClickOnTheEntry) {
    ListFixture f({"60(100)", "62(200)", "-1(50)", "64(25)", "65(75)"});
    ASSERT_TRUE(f.shown);
    // The click gives the keys a row to start from; each move below then continues from the row
    // the previous one reached.
    f.clickEntry(0);
    f.focusList();
    // These four arrays run parallel to the entries and are indexed by row, so the expected
    // results of a move follow from the row it lands on.
    const char* notes[] = {"60", "62", "-1", "64", "65"};
    const char* lengths[] = {"100", "200", "50", "25", "75"};
    const int pitches[] = {60, 62, -1, 64, 65};
    const int64_t lasts[] = {100, 200, 50, 25, 75};
    const MoveRow moves[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_End, 4},
                             {Qt::Key_Up, 3},   {Qt::Key_Home, 0}, {Qt::Key_PageDown, 4}};
    WaitTimeline& time = f.time;
    time.reset();
    for (const MoveRow& move : moves) {
        SCOPED_TRACE(move.row);
        time.reset();
        f.key(move.key);
        EXPECT_EQ(f.selectedRow(), move.row);
        EXPECT_EQ(f.form->notes().CurrentEntry(), move.row);
        EXPECT_EQ(f.ui->nte->text(), U(notes[move.row]));
        EXPECT_EQ(f.ui->lng->text(), U(lengths[move.row]));
        const int p = pitches[move.row];
        const int64_t ms = lasts[move.row];
        // For the rest in row 2 no events are expected, but the elapsed time must still be its 50
        // ms.
        const std::vector<Timed> played =
            p == -1 ? std::vector<Timed>{} : std::vector<Timed>{{0, NoteOn(p)}, {ms, NoteOff(p)}};
        EXPECT_EQ(time.events(), played);
        EXPECT_EQ(time.elapsedMs(), ms);
    }
    // A key that leaves the selection where it is plays nothing.
    time.reset();
    // The last move ended on row 4, the last one, so another PageDown has nowhere to go. The
    // marker "1" would be overwritten with "65" if the key were still handled as a click.
    f.ui->nte->setText(QStringLiteral("1"));
    f.focusList();
    f.key(Qt::Key_PageDown);
    EXPECT_EQ(f.selectedRow(), 4);
    EXPECT_TRUE(time.events().empty());
    EXPECT_EQ(f.ui->nte->text(), U("1"));
}

// --- Apply, Insert, Delete ----------------------------------------------------------

TEST(NoteListEditing, ApplyAndInsertAtStartAppendTheEditBoxEntry) {
    for (const char* command : {"Apply", "Insert"}) {
        SCOPED_TRACE(command);
        ListFixture f;
        ASSERT_TRUE(f.shown);
        // On an empty list CurrentEntry 0 equals the number of entries, which is the position
        // where both commands append. The entry is made from the boxes' starting texts, hence
        // "-1(100)".
        ASSERT_EQ(f.form->notes().CurrentEntry(), 0);
        if (std::string(command) == "Apply")
            QTest::mouseClick(f.ui->Button1, Qt::LeftButton);
        else
            f.ui->N12->trigger();
        EXPECT_EQ(f.entries(), Entries{"-1(100)"});
        EXPECT_EQ(f.form->notes().CurrentEntry(), 0);
    }
}

struct EditBoxRow {
    const char* nte;
    const char* lng;
    const char* entry;
};

TEST(NoteListEditing, ApplyTakesTheEditBoxesWithTheirDefaultsAndNoRangeCheck) {
    // A text that is not a number becomes -1 for the note and 1 for the duration. " 5" is read as
    // 5 because a leading blank is allowed, while "5 " falls back to 1. 2147483648 is one more
    // than a signed 32-bit integer holds, so it falls back as well. 300 and -20 are numbers and
    // pass as they are.
    const EditBoxRow rows[] = {
        {"72", "500", "72(500)"}, {"300", "-20", "300(-20)"}, {"abc", "", "-1(1)"},
        {"$3C", "0x10", "60(16)"}, {" 5", "5 ", "5(1)"},       {"", "2147483648", "-1(1)"},
    };
    for (const EditBoxRow& row : rows) {
        SCOPED_TRACE(std::string(row.nte) + " / " + row.lng);
        ListFixture f({"60(250)", "62(250)", "64(250)"});
        ASSERT_TRUE(f.shown);
        f.clickEntry(1);
        // The boxes are filled after the click because the click writes its own entry, 62 and 250,
        // into them.
        f.ui->nte->setText(U(row.nte));
        f.ui->lng->setText(U(row.lng));
        // The click has already played note 62; without this the check that Apply is silent would
        // see those words.
        f.midi.clear();
        QTest::mouseClick(f.ui->Button1, Qt::LeftButton);
        EXPECT_TRUE(f.prompts.shown.empty());
        EXPECT_EQ(f.entries(), (Entries{"60(250)", row.entry, "64(250)"}));
        EXPECT_EQ(f.form->notes().CurrentEntry(), 1);
        EXPECT_TRUE(f.midi.sent.empty());  // Apply plays nothing
    }
}

TEST(NoteListEditing, InsertPutsTheEntryBeforeTheCurrentOneWithTheInsKey) {
    ListFixture f({"60(250)", "62(250)"});
    ASSERT_TRUE(f.shown);
    f.clickEntry(1);
    f.ui->nte->setText(QStringLiteral("70"));
    f.ui->lng->setText(QStringLiteral("40"));
    f.focusList();
    f.key(Qt::Key_Insert);
    EXPECT_EQ(f.entries(), (Entries{"60(250)", "70(40)", "62(250)"}));
    EXPECT_EQ(f.form->notes().CurrentEntry(), 1);
    // CurrentEntry is still 1 and now points at the entry just inserted, so the second key press
    // puts its copy in front of that one and "62(250)" moves on to row 3.
    f.key(Qt::Key_Insert);
    EXPECT_EQ(f.entries(), (Entries{"60(250)", "70(40)", "70(40)", "62(250)"}));
}

TEST(NoteListEditing, DeleteRemovesTheSelectedAndReselectsFromCurrentEntry) {
    ListFixture f({"60(1)", "61(1)", "62(1)", "63(1)"});
    ASSERT_TRUE(f.shown);
    // The click sets the selection and CurrentEntry both to 2. Delete removes the selected row and
    // then selects CurrentEntry - 1, which gives row 1.
    f.clickEntry(2);
    f.focusList();
    f.midi.clear();
    f.key(Qt::Key_Delete);
    EXPECT_EQ(f.entries(), (Entries{"60(1)", "61(1)", "63(1)"}));
    EXPECT_EQ(f.selectedRow(), 1);
    EXPECT_EQ(f.form->notes().CurrentEntry(), 1);
    EXPECT_TRUE(f.midi.sent.empty());  // the new selection is not a click
    // The edit box still shows the deleted entry, because the new selection is made without
    // filling the boxes.
    EXPECT_EQ(f.ui->nte->text(), U("62"));

    // The first press removes "61(1)" in row 1 and selects row 0; the second removes "60(1)" in
    // row 0, and the next index would be -1, so there is no selection although "63(1)" is still in
    // the list.
    f.key(Qt::Key_Delete);
    f.key(Qt::Key_Delete);  // the first entry: nothing stays selected
    EXPECT_EQ(f.entries(), (Entries{"63(1)"}));
    EXPECT_EQ(f.selectedRow(), -1);
    EXPECT_EQ(f.form->notes().CurrentEntry(), -1);

    // Apply and Insert now append.
    f.ui->nte->setText(QStringLiteral("70"));
    // With CurrentEntry at -1 there is no entry to replace or to insert before. The duration box
    // still holds the 1 from the clicked "62(1)", so both commands add "70(1)".
    QTest::mouseClick(f.ui->Button1, Qt::LeftButton);
    f.ui->N12->trigger();
    EXPECT_EQ(f.entries(), (Entries{"63(1)", "70(1)", "70(1)"}));
}

TEST(NoteListEditing, DeleteWithoutASelectionRemovesNothingAndSelectsBeforeCurrentEntry) {
    ListFixture f({"60(1)", "61(1)", "62(1)"});
    ASSERT_TRUE(f.shown);
    // This moves CurrentEntry only and selects nothing, so Delete finds no row to remove but still
    // steps back from 2 to 1 and selects that row.
    f.form->notes().SetCurrentEntry(2);
    f.ui->N11->trigger();
    EXPECT_EQ(f.entries(), (Entries{"60(1)", "61(1)", "62(1)"}));
    EXPECT_EQ(f.selectedRow(), 1);
    EXPECT_EQ(f.form->notes().CurrentEntry(), 1);
}

TEST(NoteListEditing, AfterClearApplyAndInsertFailUntilDeleteOnTheEmptyList) {
    ListFixture f({"60(1)", "61(1)", "62(1)", "63(1)", "64(1)", "65(1)", "66(1)"});
    ASSERT_TRUE(f.shown);
    f.clickEntry(5);
    f.ui->N10->trigger();  // answered yes
    // The question about clearing is dropped from the record, so the count below covers only the
    // error boxes.
    f.prompts.shown.clear();
    ASSERT_TRUE(f.entries().empty());
    // Clearing empties the list but leaves CurrentEntry at 5. That is beyond the count of 0, so
    // the next Apply and Insert have no valid place for their entry.
    EXPECT_EQ(f.form->notes().CurrentEntry(), 5);

    QTest::mouseClick(f.ui->Button1, Qt::LeftButton);
    f.ui->N12->trigger();
    ASSERT_EQ(f.prompts.shown.size(), 2u);
    for (const auto& box : f.prompts.shown) {
        EXPECT_EQ(box.text, U("Unable to insert a line."));
        EXPECT_EQ(box.title, U("Velkaro"));
        EXPECT_EQ(box.icon, Prompts::Icon::Critical);
    }
    EXPECT_TRUE(f.entries().empty());

    // Delete on the empty list has nothing to select, so CurrentEntry becomes -1 and not 4. With
    // -1 Apply appends again, which is the way out of the failing state.
    f.ui->N11->trigger();
    EXPECT_EQ(f.form->notes().CurrentEntry(), -1);
    QTest::mouseClick(f.ui->Button1, Qt::LeftButton);
    EXPECT_EQ(f.entries(), Entries{"65(1)"});  // the edit boxes show the entry clicked
    EXPECT_EQ(f.prompts.shown.size(), 2u);
}

TEST(NoteListEditing, ApplyBeyondTheEndFailsAndKeepsTheList) {
    ListFixture f({"60(1)", "61(1)"});
    ASSERT_TRUE(f.shown);
    // The position 3 is past the count of 2. Only positions up to the count can be used: 0 and 1
    // replace an entry, 2 appends, and 3 is refused with the list unchanged.
    f.form->notes().SetCurrentEntry(3);
    f.ui->Button1->click();
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].text, U("Unable to insert a line."));
    EXPECT_EQ(f.entries(), (Entries{"60(1)", "61(1)"}));
    // At the count itself Apply appends.
    f.form->notes().SetCurrentEntry(2);
    f.ui->Button1->click();
    EXPECT_EQ(f.entries(), (Entries{"60(1)", "61(1)", "-1(100)"}));
    EXPECT_EQ(f.prompts.shown.size(), 1u);
}

// --- Clear -------------------------------------------------------------------------

enum class ClearWay { N10Item, N16Item, F6InTheList, F6Elsewhere };

TEST(NoteListClear, AsksAndClearsOnlyOnYes) {
    const ClearWay ways[] = {ClearWay::N10Item, ClearWay::N16Item, ClearWay::F6InTheList,
                             ClearWay::F6Elsewhere};
    for (ClearWay way : ways) {
        for (bool yes : {false, true}) {
            // The tens digit is the way and the units digit the answer: 21 in a failure message
            // means F6 pressed in the list and answered yes.
            SCOPED_TRACE(static_cast<int>(way) * 10 + yes);
            ListFixture f({"60(250)", "-1(100)", "62(5)"});
            ASSERT_TRUE(f.shown);
            f.clickEntry(1);
            f.prompts.answer = yes;
            switch (way) {
                case ClearWay::N10Item: f.ui->N10->trigger(); break;
                case ClearWay::N16Item: f.ui->N16->trigger(); break;
                case ClearWay::F6InTheList:
                    f.focusList();
                    f.key(Qt::Key_F6);
                    break;
                case ClearWay::F6Elsewhere:
                    // The slider takes the focus away from the list, so this case shows that F6
                    // works as a key of the whole window.
                    f.ui->TrackBar1->setFocus();
                    f.key(Qt::Key_F6);
                    break;
            }
            // One box and no more: a key that reached the command twice, once through the list and
            // once through the window, would ask twice.
            ASSERT_EQ(f.prompts.shown.size(), 1u);
            const auto& box = f.prompts.shown[0];
            EXPECT_TRUE(box.question);
            EXPECT_EQ(box.title, U("Очиста списка нот"));
            EXPECT_EQ(box.text, U("Вы действительно желаете очистить список нот?"));
            EXPECT_EQ(box.icon, Prompts::Icon::Warning);
            if (yes)
                EXPECT_TRUE(f.entries().empty());
            else
                EXPECT_EQ(f.entries(), (Entries{"60(250)", "-1(100)", "62(5)"}));
            // CurrentEntry stays where the click put it after either answer, even when the list is
            // now empty.
            EXPECT_EQ(f.form->notes().CurrentEntry(), 1);
        }
    }
}

// --- Rests ---------------------------------------------------------------------------

struct RestRow {
    // The function key that is pressed together with Ctrl; item is the object name under which the
    // menu action is looked up in the form.
    Qt::Key fkey;
    const char* item;
    const char* caption;
    const char* entry;
};

TEST(NoteListRests, CtrlFKeysInTheListInsertARestAfterTheSelectionAndSelectIt) {
    // Each rest is half of the one before it, starting from 1000, with the fraction dropped: 125 /
    // 2 gives 62, then 31, then 15.
    const RestRow rows[] = {
        {Qt::Key_F1, "N26", "Целая", "-1(1000)"},
        {Qt::Key_F2, "N27", "Вторая", "-1(500)"},
        {Qt::Key_F3, "N28", "Четвертая", "-1(250)"},
        {Qt::Key_F4, "N29", "Восьмая", "-1(125)"},
        {Qt::Key_F5, "N30", "Шестнадцатая", "-1(62)"},
        {Qt::Key_F6, "N31", "Тридцать вторая", "-1(31)"},
        {Qt::Key_F7, "N32", "Шестьдесят четвертая", "-1(15)"},
    };
    for (const RestRow& row : rows) {
        SCOPED_TRACE(row.item);
        ListFixture f({"60(250)", "62(250)", "64(250)"});
        ASSERT_TRUE(f.shown);
        f.clickEntry(0);
        // The selected row is now 1 while CurrentEntry is set to 0 below, so the result tells
        // which of the two places the rest. It lands in row 2, one after the selection.
        f.clickEntry(1);
        f.form->notes().SetCurrentEntry(0);  // a rest leaves it alone
        f.focusList();
        f.midi.clear();
        f.ui->nte->setText(QStringLiteral("9"));
        f.key(Qt::ControlModifier | row.fkey);
        EXPECT_EQ(f.entries(), (Entries{"60(250)", "62(250)", row.entry, "64(250)"}));
        EXPECT_EQ(f.selectedRow(), 2);
        EXPECT_EQ(f.form->notes().CurrentEntry(), 0);
        EXPECT_TRUE(f.midi.sent.empty());               // nothing plays
        EXPECT_EQ(f.ui->nte->text(), U("9"));         // and nothing is shown
        QAction* item = f.form->findChild<QAction*>(row.item);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), U(row.caption));
        EXPECT_EQ(item->shortcut(), QKeySequence(Qt::ControlModifier | row.fkey));
    }
}

TEST(NoteListRests, WithoutASelectionTheRestGoesToTheTopAfterTheLastToTheEnd) {
    ListFixture f({"60(250)", "62(250)"});
    ASSERT_TRUE(f.shown);
    // No selection counts as row -1, and one after it is row 0, so the same rule that puts a rest
    // after the selected entry puts it at the top here.
    f.ui->N28->trigger();
    EXPECT_EQ(f.entries(), (Entries{"-1(250)", "60(250)", "62(250)"}));
    EXPECT_EQ(f.selectedRow(), 0);
    f.clickEntry(2);
    // Row 2 is the last and is selected by the click, so the rest goes to row 3 and takes the
    // selection with it. CurrentEntry stays at 2, which is why Apply then replaces "62(250)" and
    // not the rest.
    f.ui->N32->trigger();
    EXPECT_EQ(f.entries(), (Entries{"-1(250)", "60(250)", "62(250)", "-1(15)"}));
    EXPECT_EQ(f.selectedRow(), 3);
    // After a rest behind the clicked entry, Apply replaces the clicked one.
    f.ui->nte->setText(QStringLiteral("70"));
    f.ui->lng->setText(QStringLiteral("10"));
    f.ui->Button1->click();
    EXPECT_EQ(f.entries(), (Entries{"-1(250)", "60(250)", "70(10)", "-1(15)"}));
}

// --- Equalize ------------------------------------------------------------------------

struct EqualizeRow {
    const char* lng;
    Entries before;
    Entries after;
};

TEST(NoteListEqualize, GivesEveryEntryTheDurationOfLng) {
    // The new duration is put behind everything before the last "(". From "6((9)" the part "6(" is
    // kept and "(20)" added, giving "6((20)". The text "abc" in the lng box is no number and
    // counts as 1, as it does for Apply, and an empty list stays empty without a message.
    const EqualizeRow rows[] = {
        {"250", {"60(100)", "-1(1000)", "62(5)"}, {"60(250)", "-1(250)", "62(250)"}},
        {"abc", {"60(100)", "-1(1000)"}, {"60(1)", "-1(1)"}},
        {"-7", {"60(100)"}, {"60(-7)"}},
        {"250", {}, {}},
        // The note part is copied as text; a piece without "(" keeps none.
        {"20", {"x(1)", "abc", "6((9)"}, {"x(20)", "(20)", "6((20)"}},
    };
    for (const EqualizeRow& row : rows) {
        SCOPED_TRACE(row.lng);
        ListFixture f(row.before);
        ASSERT_TRUE(f.shown);
        // A row is selected beforehand so that the check for -1 below shows the selection being
        // dropped, and not merely never made.
        if (!row.before.empty()) SetCurrentRow(f.list(), 0);
        // 7 lies outside these lists, so finding it unchanged afterwards shows that the command
        // neither uses nor corrects CurrentEntry.
        f.form->notes().SetCurrentEntry(7);
        f.ui->lng->setText(U(row.lng));
        f.midi.clear();
        f.ui->N34->trigger();
        EXPECT_TRUE(f.prompts.shown.empty());
        EXPECT_EQ(f.entries(), row.after);
        EXPECT_EQ(f.selectedRow(), -1);
        EXPECT_EQ(f.form->notes().CurrentEntry(), 7);
        EXPECT_TRUE(f.midi.sent.empty());
    }
}

// --- Playing the list with F5 -----------------------------------------------------------

enum class PlayWay { F5InTheList, F5Elsewhere, N9Item, N15Item };

TEST(NoteListPlay, F5PlaysTheWholeListWhereverTheFocusIs) {
    const PlayWay ways[] = {PlayWay::F5InTheList, PlayWay::F5Elsewhere, PlayWay::N9Item,
                            PlayWay::N15Item};
    for (PlayWay way : ways) {
        SCOPED_TRACE(static_cast<int>(way));
        // The expected times follow from these durations: 60 sounds from 0 to 250, the rest lasts
        // to 500, 62 sounds to 1000, 24 is less than one step and takes no time, and 60 is cut to
        // 50, so the end is at 1050.
        ListFixture f({"60(250)", "-1(250)", "62(500)", "64(24)", "65(60)"});
        ASSERT_TRUE(f.shown);
        WaitTimeline& time = f.time;
        time.reset();
        switch (way) {
            case PlayWay::F5InTheList:
                f.focusList();
                f.key(Qt::Key_F5);
                break;
            case PlayWay::F5Elsewhere:
                f.ui->nte->setFocus();
                f.key(Qt::Key_F5);
                break;
            // The menu actions are triggered from the event loop through dispatch(), while the two
            // key cases above send the key to the focused widget.
            case PlayWay::N9Item: f.dispatch([&] { f.ui->N9->trigger(); }); break;
            case PlayWay::N15Item: f.dispatch([&] { f.ui->N15->trigger(); }); break;
        }
        EXPECT_EQ(time.events(), (std::vector<Timed>{{0, NoteOn(60)},
                                                     {250, NoteOff(60)},
                                                     {500, NoteOn(62)},
                                                     {1000, NoteOff(62)},
                                                     {1000, NoteOn(64)},
                                                     {1000, NoteOff(64)},
                                                     {1000, NoteOn(65)},
                                                     {1050, NoteOff(65)}}));
        EXPECT_EQ(time.elapsedMs(), 1050);
        EXPECT_FALSE(f.instrument->waiter().PlaybackBusy());
        EXPECT_EQ(f.form->notes().CurrentEntry(), 0);  // playing moves nothing
        EXPECT_EQ(f.selectedRow(), -1);
    }
}

TEST(NoteListPlay, AtTempo240EverythingTakesHalfAsLong) {
    ListFixture f({"60(250)", "-1(250)", "62(500)"});
    ASSERT_TRUE(f.shown);
    // 240 is twice the tempo of 120, so every duration is halved, the rest included: 62 starts at
    // 125 + 125 = 250 ms.
    f.ui->TrackBar2->setValue(240);
    WaitTimeline& time = f.time;
    time.reset();
    f.dispatch([&] { f.ui->N15->trigger(); });
    EXPECT_EQ(time.events(), (std::vector<Timed>{{0, NoteOn(60)}, {125, NoteOff(60)}, {250, NoteOn(62)}, {500, NoteOff(62)}}));
}

TEST(NoteListPlay, F5IsIgnoredWhileAPlaybackIsBusy) {
    ListFixture f({"60(100)", "62(100)"});
    ASSERT_TRUE(f.shown);
    {
    // The playback counts as busy for as long as this object lives. The inner block ends its life
    // before the second half of the test, where N15 would otherwise be ignored just as F5 is here.
    Waiter::Playing busy(f.instrument->waiter());  // as while a playback runs
    f.focusList();
    f.key(Qt::Key_F5);
    f.ui->TrackBar1->setFocus();
    f.key(Qt::Key_F5);
    EXPECT_TRUE(f.midi.sent.empty());
    }

    // F5 pressed in the middle of a playback adds nothing to it.
    WaitTimeline& time = f.time;
    time.reset();
    // Callbacks set with at() run while the playback is sleeping in a wait, so these arrive in the
    // first note and in the second. Neither may start a second round or delay the notes: the list
    // still ends at 200 ms.
    time.at(50, [&] { f.key(Qt::Key_F5); });
    time.at(150, [&] { f.ui->N9->trigger(); });
    f.dispatch([&] { f.ui->N15->trigger(); });
    EXPECT_EQ(time.events(), (std::vector<Timed>{{0, NoteOn(60)}, {100, NoteOff(60)}, {100, NoteOn(62)}, {200, NoteOff(62)}}));
}

TEST(NoteListPlay, AClickDuringThePlaybackPlaysThatEntryInsideIt) {
    ListFixture f({"60(1000)", "62(250)"});
    ASSERT_TRUE(f.shown);
    WaitTimeline& time = f.time;
    time.reset();
    // A click is not held back by a running playback as F5 is. Note 62 sounds from 100 to 350
    // within the wait of note 60, and 60 still ends at 1000 and not at 1250, because the time of
    // the inner playback counts towards the outer wait. After that the list goes on with its own
    // 62.
    time.at(100, [&] { f.clickEntry(1); });
    f.dispatch([&] { f.ui->N15->trigger(); });
    EXPECT_EQ(time.events(), (std::vector<Timed>{{0, NoteOn(60)},
                                                 {100, NoteOn(62)},
                                                 {350, NoteOff(62)},
                                                 {1000, NoteOff(60)},
                                                 {1000, NoteOn(62)},
                                                 {1250, NoteOff(62)}}));
    EXPECT_EQ(f.form->notes().CurrentEntry(), 1);
    EXPECT_EQ(f.ui->nte->text(), U("62"));
}

TEST(NoteListPlay, EditingTheListWhilePlayingDoesNotChangeWhatIsHeard) {
    ListFixture f({"60(100)", "62(100)", "64(100)"});
    ASSERT_TRUE(f.shown);
    WaitTimeline& time = f.time;
    time.reset();
    // The list is emptied during the first note, yet all three notes are heard to the end, so a
    // playback works on the entries as they were when it started.
    time.at(50, [&] { f.ui->N10->trigger(); });  // answered yes
    f.dispatch([&] { f.ui->N9->trigger(); });
    EXPECT_TRUE(f.entries().empty());
    EXPECT_EQ(time.events(), (std::vector<Timed>{{0, NoteOn(60)},
                                                 {100, NoteOff(60)},
                                                 {100, NoteOn(62)},
                                                 {200, NoteOff(62)},
                                                 {200, NoteOn(64)},
                                                 {300, NoteOff(64)}}));
}

TEST(NoteListPlay, AnEntryThatDoesNotParseEndsThePlaybackAfterTheOnesBeforeIt) {
    ListFixture f({"60(250)", "xyz", "62(250)"});
    ASSERT_TRUE(f.shown);
    WaitTimeline& time = f.time;
    time.reset();
    // Entries are read as the playback reaches them, so "60(250)" is heard in full before "xyz"
    // fails. "xyz" has no bracket, which leaves an empty duration text, and "62(250)" is not
    // reached.
    f.dispatch([&] { f.ui->N9->trigger(); });
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].text, U("'' is not a valid integer value."));
    EXPECT_EQ(f.prompts.shown[0].title, U("Velkaro"));
    EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
    EXPECT_EQ(time.events(), (std::vector<Timed>{{0, NoteOn(60)}, {250, NoteOff(60)}}));
    // The busy mark must be gone after a failure too; if it stayed, later presses of F5 would be
    // ignored.
    EXPECT_FALSE(f.instrument->waiter().PlaybackBusy());
}

TEST(NoteListPlay, AnEmptyListPlaysNothing) {
    ListFixture f;
    ASSERT_TRUE(f.shown);
    f.dispatch([&] { f.ui->N15->trigger(); });
    EXPECT_TRUE(f.prompts.shown.empty());
    EXPECT_TRUE(f.midi.sent.empty());
}

// Recording a few notes and rests from the keyboard, then F5: they come
// back with their recorded lengths, rounded to the player's 25 ms.
TEST(NoteListPlay, RecordedNotesAndRestsPlayBackWithTheirLengths) {
    constexpr int kVkZ = 90, kVkX = 88;
    ListFixture f;
    ASSERT_TRUE(f.shown);
    f.ui->N4->trigger();
    ASSERT_TRUE(f.instrument->recorder().RecordingOn());
    struct Held {
        int vk;
        int64_t ms;
    } held[] = {{kVkZ, 300}, {kVkShift, 200}, {kVkX, 130}};
    // The loop needs a pass after the press and another after the release to notice them. The
    // clock moves only between the two passes, so the recorded length is exactly the time the key
    // was held. Shift is recorded as a rest.
    for (const Held& h : held) {
        f.source.Press(h.vk);
        f.pass();
        f.clock.AdvanceMs(h.ms);
        f.source.Release(h.vk);
        f.pass();
    }
    ASSERT_EQ(f.entries(), (Entries{"60(300)", "-1(200)", "62(130)"}));
    // Appending selects the new entry without playing it again.
    EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{NoteOn(60), NoteOff(60), NoteOn(62), NoteOff(62)}));
    EXPECT_EQ(f.selectedRow(), 2);
    // Recording moves the selection to the last entry but leaves CurrentEntry at 0, so the two are
    // apart after recording.
    EXPECT_EQ(f.form->notes().CurrentEntry(), 0);
    f.midi.clear();
    WaitTimeline& time = f.time;
    time.reset();
    f.ui->TrackBar1->setFocus();
    f.key(Qt::Key_F5);
    // 300 and 200 are whole multiples of 25 and are kept, while 130 is cut to 125, so the last
    // note ends at 500 + 125 = 625 ms.
    EXPECT_EQ(time.events(), (std::vector<Timed>{{0, NoteOn(60)}, {300, NoteOff(60)}, {500, NoteOn(62)}, {625, NoteOff(62)}}));
}

// The keys of the notes a playback sounds are drawn pressed while they
// sound: at every moment the pressed keys are those whose notes the output
// has sounding.
TEST(PlayedNotesOnTheKeys, PressedKeysFollowWhatThePlaybackSounds) {
    struct Case {
        const char* name;
        std::vector<std::string> list;
        std::function<void(ListFixture&)> play;
        // The checks are spread over this time, counted from the start of the playback.
        int64_t lengthMs;
    } cases[] = {
        {"F5 plays the list", {"60(100)", "-1(50)", "64(100)", "71(50)"},
         [](ListFixture& f) { f.ui->N9->trigger(); }, 300},
        {"a clicked entry", {"62(200)"}, [](ListFixture& f) { f.clickEntry(0); }, 200},
        {"demo tune 2", {}, [](ListFixture& f) { f.ui->N7->trigger(); }, 13907},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(c.list);
        ASSERT_TRUE(f.shown);
        const KeyStateTable& keys = f.instrument->keys();
        // Both are counted so that the test can tell afterwards whether it looked at pressed keys
        // at all.
        int checks = 0, checksWithKeysDown = 0;
        const auto check = [&] {
            std::set<int> sounding, down;
            // The sounding notes are worked out anew from the whole log at each check. The status
            // is in the low byte, then come the note and the velocity: 0x643C90 is a note-on for
            // note 60 with velocity 100. A note-on with velocity 0 ends the note, as MIDI defines
            // it.
            for (const SentWord& w : f.midi.sent) {
                const int note = (w.word >> 8) & 0x7F;
                if ((w.word & 0xF0) != 0x90) continue;
                if (((w.word >> 16) & 0x7F) > 0)
                    sounding.insert(note);
                else
                    sounding.erase(note);
            }
            std::set<int> expected;
            for (KeyPanel* p : f.ui->Panels) {
                if (!p->isRaised()) down.insert(p->tag());
                // A panel's tag is the index of its key in KeyNote. If several keys give the same
                // note, all their panels are expected to be down, not just one.
                if (sounding.count(keys.KeyNote[static_cast<size_t>(p->tag())])) expected.insert(p->tag());
            }
            EXPECT_EQ(down, expected) << "at " << f.time.elapsedMs() << " ms";
            ++checks;
            if (!down.empty()) ++checksWithKeysDown;
        };
        // The checks fall at 5, 15, 25 ms and so on. In the first two cases the notes start and
        // end at multiples of 50 ms, so no check coincides with a change. They are set up before
        // the playback starts, as its waits are what runs them.
        for (int64_t ms = 5; ms < c.lengthMs; ms += 10) f.time.at(ms, check);
        f.dispatch([&] { c.play(f); });
        check();  // all up at the end
        // Two empty sets would be equal as well, so the test also requires pressed keys in more
        // than half of the checks. For the first case there are 31 checks, counting the one at the
        // end, and 25 of them fall within a note.
        EXPECT_GT(checksWithKeysDown, checks / 2);
        for (KeyPanel* p : f.ui->Panels) EXPECT_TRUE(p->isRaised()) << p->objectName().toStdString();
    }
}

TEST(PlayedNotesOnTheKeys, AKeyHeldOnThePcKeyboardStaysDownUntilReleased) {
    ListFixture f({"60(100)"});
    ASSERT_TRUE(f.shown);
    KeyPanel* z = nullptr;
    // 90 is the key that gives note 60, the same note that the list plays, so the panel is held
    // down for two reasons at once.
    for (KeyPanel* p : f.ui->Panels)
        if (p->tag() == 90) z = p;
    ASSERT_NE(z, nullptr);
    f.ui->TrackBar1->setFocus();
    // The key is pressed before the playback and released only after it, so the end of the note at
    // 100 ms comes while the key is still down and must not raise the panel.
    f.source.Press(90);
    f.pass();
    ASSERT_FALSE(z->isRaised());
    bool downWhilePlaying = false;
    f.time.at(50, [&] { downWhilePlaying = !z->isRaised(); });
    f.dispatch([&] { f.ui->N9->trigger(); });
    EXPECT_TRUE(downWhilePlaying);
    EXPECT_FALSE(z->isRaised());  // the playback's note has ended; the key still holds it
    f.source.Release(90);
    f.pass();
    EXPECT_TRUE(z->isRaised());
}

// --- The list box itself ---------------------------------------------------------------

std::vector<std::string> Numbered(int count) {
    std::vector<std::string> entries;
    // The note number is the row number, so the nte box shows which row was clicked. The duration
    // 0 lets tests move through many entries without any playing time.
    for (int i = 0; i < count; ++i) entries.push_back(std::to_string(i) + "(0)");
    return entries;
}

bool RowFullyShown(QListView* list, int row) {
    // The whole rectangle of the row has to be inside the viewport; a row cut off at the top or
    // bottom does not count as shown.
    return list->viewport()->rect().contains(list->visualRect(Row(list, row)));
}

// The list box hears of a change as the rows it touched: a recorded note is
// one inserted row and a deleted entry one removed row, never the whole list
// again; only replacing the list (clear, load, equalize) starts it anew.
TEST(NoteListBox, ItIsToldOnlyTheRowsThatChanged) {
    ListFixture f(Numbered(1000));
    ASSERT_TRUE(f.shown);
    QAbstractItemModel* model = f.list()->model();
    // The spies are created after the fixture has filled the list, so the reset from that first
    // fill is not counted.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    f.instrument->melody().AppendEntry("60(250)");
    ASSERT_EQ(inserted.size(), 1);
    // Arguments 1 and 2 of these signals are the first and last row, argument 0 being the parent.
    // The old entries are rows 0 to 999, so the new one is row 1000 alone.
    EXPECT_EQ(inserted[0][1].toInt(), 1000);
    EXPECT_EQ(inserted[0][2].toInt(), 1000);
    EXPECT_EQ(RowText(f.list(), 1000), QStringLiteral("60(250)"));
    // Delete selects CurrentEntry - 1 after the removal, so 11 makes it select row 10 again, the
    // place of the removed entry.
    f.form->notes().SetCurrentEntry(11);
    SetCurrentRow(f.list(), 10);
    f.ui->N11->trigger();  // deletes the selected entry
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 10);
    EXPECT_EQ(removed[0][2].toInt(), 10);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(RowCount(f.list()), 1000);
    f.form->notes().SetAll({"1(1)"});
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(RowCount(f.list()), 1);
}

TEST(NoteListBox, RecordedEntriesScrollIntoViewAndTheScrollBarFollowsTheCount) {
    ListFixture f(Numbered(40));
    ASSERT_TRUE(f.shown);
    QScrollBar* bar = f.list()->verticalScrollBar();
    const int shown = f.list()->viewport()->height() / 13;  // whole rows of 13 pixels
    ASSERT_GT(shown, 3);
    // The scroll range is brought up to date from the event loop, so the events have to be
    // processed before the bar is read, here and after each change below.
    QCoreApplication::processEvents();
    // The bar counts in rows: its maximum is the topmost row at which the last entry is still
    // fully visible, that is the count less the whole rows shown.
    EXPECT_EQ(bar->maximum(), 40 - shown);
    EXPECT_EQ(bar->value(), 0);
    for (int i = 0; i < 3; ++i) {
        f.instrument->melody().AppendEntry("60(" + std::to_string(i) + ")");
        QCoreApplication::processEvents();
        EXPECT_EQ(f.selectedRow(), 40 + i);
        EXPECT_TRUE(RowFullyShown(f.list(), 40 + i));
        EXPECT_EQ(bar->maximum(), 41 + i - shown);
        EXPECT_EQ(bar->value(), bar->maximum());  // the new entry is the bottom row
    }
    // The rows shown are the ones the scroll bar says.
    bar->setValue(5);
    EXPECT_EQ(f.list()->indexAt(QPoint(5, 1)), Row(f.list(), 5));
    // With row 5 at the top, the point at y = 27 lies 27 / 13 = 2 rows further down, which is row
    // 7.
    EXPECT_EQ(f.list()->indexAt(QPoint(5, 13 * 2 + 1)), Row(f.list(), 7));
    EXPECT_EQ(f.list()->visualRect(Row(f.list(), 5)).top(), 0);
    // Deleting entries shrinks the range.
    f.form->notes().SetCurrentEntry(42);
    SetCurrentRow(f.list(), 42);
    for (int i = 0; i < 10; ++i) f.ui->N11->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(RowCount(f.list()), 33);
    EXPECT_EQ(bar->maximum(), 33 - shown);
    EXPECT_LE(bar->value(), bar->maximum());
    // Clearing leaves nothing to scroll.
    f.form->notes().SetAll({});
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(f.list()->indexAt(QPoint(5, 1)).isValid());
}

TEST(NoteListBox, KeysMoveByRowPageAndToTheEndsAndKeepTheEntryInView) {
    ListFixture f(Numbered(100));
    ASSERT_TRUE(f.shown);
    // The page steps below depend on the height of the list, so they are worked out from it and
    // not written as fixed rows.
    const int shown = f.list()->viewport()->height() / 13;
    f.clickEntry(0);
    f.focusList();
    struct Step {
        Qt::Key key;
        // The row expected after the key, starting from the row of the step before. A page moves
        // by one row less than is shown, so one row stays in view: with 8 rows shown, PageDown
        // goes from 1 to 8 and PageUp from 98 to 91.
        int row;
    } steps[] = {{Qt::Key_Down, 1},
                 {Qt::Key_PageDown, 1 + shown - 1},
                 {Qt::Key_End, 99},
                 {Qt::Key_Up, 98},
                 {Qt::Key_PageUp, 98 - (shown - 1)},
                 {Qt::Key_Home, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.row);
        f.key(step.key);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.selectedRow(), step.row);
        EXPECT_EQ(f.form->notes().CurrentEntry(), step.row);
        EXPECT_EQ(f.ui->nte->text(), QString::number(step.row));
        EXPECT_TRUE(RowFullyShown(f.list(), step.row));
    }
}

TEST(NoteListBox, PaintsTheEntriesAndTheSelectionWhereTheyAre) {
    ListFixture f(Numbered(30));
    ASSERT_TRUE(f.shown);
    QCoreApplication::processEvents();  // the scroll range follows the count
    // With row 10 at the top, entry 12 covers the pixels from y = 26 to 38. The points checked
    // below are in the middle of a row, 6 pixels down, and 3 pixels from the right edge, away from
    // the short texts.
    f.list()->verticalScrollBar()->setValue(10);
    SetCurrentRow(f.list(), 12);
    QCoreApplication::processEvents();
    const QImage image = f.list()->viewport()->grab().toImage();
    const QColor highlight = f.list()->palette().color(QPalette::Active, QPalette::Highlight);
    // A selection may be drawn in the inactive colour, for example when the list does not have the
    // focus, so either colour is accepted.
    const QColor inactiveHighlight = f.list()->palette().color(QPalette::Inactive, QPalette::Highlight);
    const auto isHighlight = [&](QPoint p) {
        const QColor c = image.pixelColor(p);
        return c == highlight || c == inactiveHighlight;
    };
    // Entry 12 is the third row from the top: its row is highlighted, its
    // neighbours are not; the text of entry 10 is drawn in the first row.
    EXPECT_TRUE(isHighlight(QPoint(f.list()->viewport()->width() - 3, 2 * 13 + 6)));
    EXPECT_FALSE(isHighlight(QPoint(f.list()->viewport()->width() - 3, 1 * 13 + 6)));
    EXPECT_FALSE(isHighlight(QPoint(f.list()->viewport()->width() - 3, 3 * 13 + 6)));
    const QColor base = f.list()->palette().color(QPalette::Base);
    // One pixel that differs from the background is enough, so this shows that something is drawn
    // in the first row without depending on the font.
    bool inked = false;
    for (int x = 0; x < 30 && !inked; ++x)
        for (int y = 0; y < 13 && !inked; ++y) inked = image.pixelColor(x, y) != base;
    EXPECT_TRUE(inked);
}

TEST(NoteListPlay, ClosingTheWindowRunsTheRestOfThePlaybackThroughAtOnce) {
    ListFixture f({"60(500)", "-1(1000)", "62(1000)", "64(1000)"});
    ASSERT_TRUE(f.shown);
    WaitTimeline& time = f.time;
    time.reset();
    time.at(200, [&] { f.form->close(); });
    f.dispatch([&] { f.ui->N9->trigger(); });
    EXPECT_FALSE(f.instrument->run().Running());
    // At 200 ms there were 300 ms of the first note and three entries of 1000 ms still to come.
    // The timeline stands still after the close, so none of those waits took any time.
    EXPECT_EQ(time.elapsedMs(), 200);
    EXPECT_FALSE(f.instrument->waiter().PlaybackBusy());
    // Only note 60 reached the device; what came after the close went nowhere.
    const std::vector<Timed> played = time.events();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), (Timed{0, NoteOn(60)}));
    // The end of note 60 may or may not be among the words, so both of its words are allowed, but
    // notes 62 and 64 must not appear.
    for (const Timed& t : played) EXPECT_TRUE(t.word == NoteOn(60) || t.word == NoteOff(60)) << t.word;
}

// The Delete key pressed elsewhere in the window: the keyboard loop makes
// the last entry current and the list focused, and on release deletes the
// selected entry and selects the one before the last.
TEST(NoteListEditing, DeleteKeyFromTheKeyboardLoopEndsInTheDeleteCommand) {
    ListFixture f({"60(1)", "61(1)", "62(1)", "63(1)", "64(1)"});
    ASSERT_TRUE(f.shown);
    // The selection and CurrentEntry are both 1 here. The press moves only CurrentEntry, to the
    // last row, 4, so the release removes "61(1)" in row 1 and then selects 4 - 1 = 3, which is
    // "64(1)" in the shortened list.
    f.clickEntry(1);
    f.ui->TrackBar1->setFocus();
    f.midi.clear();
    f.source.Press(kVkDelete);
    f.pass();
    EXPECT_EQ(f.form->notes().CurrentEntry(), 4);
    EXPECT_TRUE(f.list()->hasFocus());
    f.source.Release(kVkDelete);
    f.pass();
    EXPECT_EQ(f.entries(), (Entries{"60(1)", "62(1)", "63(1)", "64(1)"}));
    EXPECT_EQ(f.selectedRow(), 3);
    EXPECT_EQ(f.form->notes().CurrentEntry(), 3);
    // The focus goes to the list only between press and release; afterwards it is back on the
    // slider that had it before.
    EXPECT_TRUE(f.ui->TrackBar1->hasFocus());
    EXPECT_TRUE(f.midi.sent.empty());
}

// --- The hidden octave item ----------------------------------------------------------

TEST(NoteListMenu, N14TogglesItsCheckMarkOnly) {
    ListFixture f({"60(1)"});
    ASSERT_TRUE(f.shown);
    EXPECT_FALSE(f.ui->N14->isVisible());
    EXPECT_TRUE(f.ui->N14->isChecked());
    // The item can be triggered from code although the menu does not show it. Two triggers bring
    // it back to checked, and neither touches the list nor sends anything.
    f.ui->N14->trigger();
    EXPECT_FALSE(f.ui->N14->isChecked());
    f.ui->N14->trigger();
    EXPECT_TRUE(f.ui->N14->isChecked());
    EXPECT_EQ(f.entries(), Entries{"60(1)"});
    EXPECT_TRUE(f.midi.sent.empty());
}

// --- The entries' bytes -----------------------------------------------------------------

TEST(NoteListBytes, EntriesComeBackAsTheBytesTheyCameWith) {
    // The samples cover bytes that are not valid UTF-8, Cyrillic text in UTF-8, an empty entry and
    // control characters. The literal "a\x80" "b" is split because a hexadecimal escape takes in
    // all hex digits that follow, and b is one of them.
    const Entries entries = {"60(250)", "\xff\xfe(12)", "\xd0\x9d\xd0\xbe\xd1\x82\xd0\xb0", "a\x80" "b",
                             "", "\t\x01 \"q\""};
    ListFixture f(entries);
    ASSERT_TRUE(f.shown);
    EXPECT_EQ(f.entries(), entries);
    // Shown decoded as UTF-8 where that is valid.
    EXPECT_EQ(RowText(f.list(), 2), U("Нота"));
    EXPECT_EQ(RowText(f.list(), 0), U("60(250)"));
    // Only the end of this entry is checked, since its first two bytes are not valid UTF-8 and the
    // text shown for them is left open.
    EXPECT_TRUE(RowText(f.list(), 1).endsWith(QStringLiteral("(12)")));

    // Edits around them leave them alone.
    f.clickEntry(0);
    f.ui->N12->trigger();
    f.ui->N11->trigger();
    f.ui->N27->trigger();
    // The click selected row 0 and filled the edit boxes; Insert put
    // "60(250)" before it (the selection stays on the clicked entry, now
    // row 1); Delete removed that one and selected nothing; the rest went
    // to the top.
    EXPECT_EQ(f.entries(), (Entries{"-1(500)", "60(250)", "\xff\xfe(12)",
                                    "\xd0\x9d\xd0\xbe\xd1\x82\xd0\xb0", "a\x80" "b", "", "\t\x01 \"q\""}));

    // Equalize keeps the bytes before the last "(".
    ListFixture g({"\xff\xfe(12)", "\xc3\xa9(5)"});
    ASSERT_TRUE(g.shown);
    // The lng box is set directly and no entry is clicked, so Equalize is the only command that
    // touches these entries. The two bytes of "é" must stay together in front of the bracket for
    // the row to be shown correctly.
    g.ui->lng->setText(QStringLiteral("40"));
    g.ui->N34->trigger();
    EXPECT_EQ(g.entries(), (Entries{"\xff\xfe(40)", "\xc3\xa9(40)"}));
    EXPECT_EQ(RowText(g.list(), 1), U("é(40)"));
}

}  // namespace
}  // namespace velkaro::testing

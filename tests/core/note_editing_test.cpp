/*
 * Runs the note editor's commands on a real note list, with a melody player whose clock, event
 * pump and MIDI output come from the fakes. The tests set up entries, run a command and compare
 * the list, the edit box texts and the MIDI words sent. Two positions steer the commands and must
 * not be confused: the list's selection and its CurrentEntry. Apply and Insert go by CurrentEntry,
 * a rest goes by the selection, and a delete moves both.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/CommandError.h"
#include "tests/core/CommandFailure.h"
#include "notes/NoteEditing.h"
#include "notes/NoteList.h"
#include "tests/fakes/Fakes.h"

namespace velkaro {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace velkaro::testing;

// The waiter comes from the FakeTimedOutput base, so it exists before player takes it; list and
// player stand before editor for the same reason. nte and lng stand in for the two edit boxes.
struct EditorFixture : ::testing::Test, FakeTimedOutput {
    MelodyPlayer player{waiter};
    NoteList list;
    NoteEditor editor{list, player};
    std::string nte = "-1", lng = "100";

    void SetUp() override { ASSERT_TRUE(out.Open(0)); }
    // editor.Click is given no index, so the entry has to be selected first. When the click fails
    // the callback does not run, and nte and lng keep their old texts.
    void Click(int index) {
        list.Select(index);
        editor.Click([this](int32_t n, int32_t d) {
            nte = std::to_string(n);
            lng = std::to_string(d);
        });
    }
};

TEST_F(EditorFixture, ApplyAndInsertFromTheStartState) {
    editor.Apply(nte, lng);
    EXPECT_THAT(list.All(), ElementsAre("-1(100)"));
    list.SetAll({});
    editor.Insert(nte, lng);
    EXPECT_THAT(list.All(), ElementsAre("-1(100)"));
}

TEST_F(EditorFixture, EditBoxDefaultsAndNoRangeCheck) {
    // A text that is no integer gives -1 for the note and 1 for the duration. A leading blank is
    // accepted and $FA is read as hexadecimal 250, but the trailing blank in "60 " makes it no
    // integer. Nothing is clamped: 300 and -5 go through.
    struct Case {
        const char* nte;
        const char* lng;
        const char* entry;
    } cases[] = {{"abc", "", "-1(1)"}, {"300", "-5", "300(-5)"}, {" 60", "$FA", "60(250)"}, {"60 ", "1.5", "-1(1)"}};
    for (const Case& c : cases) EXPECT_EQ(NoteEditor::EntryFromEditBoxes(c.nte, c.lng), c.entry);
}

TEST_F(EditorFixture, ClickShowsAndPlaysTheEntry) {
    list.SetAll({"62(500)", " 60(250)"});
    Click(1);
    EXPECT_EQ(list.CurrentEntry(), 1);
    EXPECT_EQ(nte, "60");
    EXPECT_EQ(lng, "250");
    // The first word holds status 0x90 in its low byte, then note 0x3C = 60 and velocity 0x7F. The
    // second has velocity 0, which releases the note.
    EXPECT_EQ(sys.words(), (std::vector<uint32_t>{0x7F3C90, 0x3C90}));
}

TEST_F(EditorFixture, ClickFailures) {
    list.SetAll({"60 (250)", "60"});
    EXPECT_EQ(Failure([&] { Click(0); }), CommandError::NotAnInteger("60 "));
    // CurrentEntry is moved before the entry is read, so it is 0 although the click failed.
    EXPECT_EQ(list.CurrentEntry(), 0);
    // Without a bracket there is no duration text, so the error carries an empty one.
    EXPECT_EQ(Failure([&] { Click(1); }), CommandError::NotAnInteger(""));
    EXPECT_EQ(nte, "-1");  // the edit boxes are unchanged
    EXPECT_THAT(sys.sent, IsEmpty());
    list.SetAll({});
    EXPECT_EQ(Failure([&] { Click(-1); }), CommandError::IndexOutOfBounds(-1));
    EXPECT_EQ(list.CurrentEntry(), -1);
}

TEST_F(EditorFixture, ApplyReplacesInPlaceOrAppends) {
    list.SetAll({"60(1)", "62(1)", "64(1)"});
    list.SetCurrentEntry(1);
    editor.Apply("70", "2");
    EXPECT_THAT(list.All(), ElementsAre("60(1)", "70(2)", "64(1)"));
    list.SetCurrentEntry(-1);
    editor.Apply("71", "3");
    // The list has four entries by now, so 4 is the place just past the last one and the entry is
    // added there.
    list.SetCurrentEntry(4);
    editor.Apply("72", "4");
    EXPECT_THAT(list.All(), ElementsAre("60(1)", "70(2)", "64(1)", "71(3)", "72(4)"));
    list.SetCurrentEntry(1);
    editor.Insert("73", "5");
    EXPECT_THAT(list.All(), ElementsAre("60(1)", "73(5)", "70(2)", "64(1)", "71(3)", "72(4)"));
}

TEST_F(EditorFixture, InsertBeyondTheEndFailsAndKeepsTheList) {
    list.SetAll({"60(1)", "62(1)", "64(1)", "65(1)", "67(1)", "69(1)"});
    Click(5);
    // Clear leaves CurrentEntry at 5 from the click. Place 5 does not exist in an empty list, so
    // Apply and Insert both fail below.
    editor.Clear();
    EXPECT_EQ(Failure([&] { editor.Apply(nte, lng); }), CommandError::CannotInsert());
    EXPECT_EQ(Failure([&] { editor.Insert(nte, lng); }), CommandError::CannotInsert());
    EXPECT_THAT(list.All(), IsEmpty());
    editor.DeleteCurrent();  // on the empty list: CurrentEntry -1
    EXPECT_EQ(list.CurrentEntry(), -1);
    // CurrentEntry is -1 after the delete, which makes Apply append again.
    editor.Apply("60", "250");
    EXPECT_THAT(list.All(), ElementsAre("60(250)"));
}

TEST_F(EditorFixture, DeleteRemovesTheSelectedAndReselectsFromCurrentEntry) {
    list.SetAll({"a", "b", "c", "d"});
    list.SetCurrentEntry(2);  // as after a click on entry 2
    list.Select(2);
    editor.DeleteCurrent();
    EXPECT_THAT(list.All(), ElementsAre("a", "b", "d"));
    EXPECT_EQ(list.Selected(), 1);
    EXPECT_EQ(list.CurrentEntry(), 1);

    list.SetCurrentEntry(0);  // after a click on the first entry
    list.Select(0);
    editor.DeleteCurrent();
    EXPECT_THAT(list.All(), ElementsAre("b", "d"));
    EXPECT_EQ(list.Selected(), -1);
    EXPECT_EQ(list.CurrentEntry(), -1);

    // None selected: nothing removed; CurrentEntry - 1 selected when it exists.
    list.SetCurrentEntry(2);
    editor.DeleteCurrent();
    EXPECT_THAT(list.All(), ElementsAre("b", "d"));
    EXPECT_EQ(list.Selected(), 1);
    EXPECT_EQ(list.CurrentEntry(), 1);
}

TEST_F(EditorFixture, RestsGoAfterTheSelectionAndBecomeSelected) {
    list.SetAll({"60(1)", "62(1)"});
    for (int k = 0; k < 7; ++k) {
        // With nothing selected the rest goes to the top. Its removal at the end of the round
        // gives the next length the same two entries.
        list.Select(-1);
        editor.AddRest(kRestLengths[k]);
        EXPECT_EQ(list.At(0), "-1(" + std::to_string(kRestLengths[k]) + ")");
        EXPECT_EQ(list.Selected(), 0);
        list.Remove(0);
    }
    list.Select(1);
    // Set apart from the selection on purpose: a rest placed by CurrentEntry would land at 1 and
    // not at 2.
    list.SetCurrentEntry(0);
    editor.AddRest(250);
    EXPECT_THAT(list.All(), ElementsAre("60(1)", "62(1)", "-1(250)"));
    EXPECT_EQ(list.Selected(), 2);
    EXPECT_EQ(list.CurrentEntry(), 0);
    EXPECT_THAT(sys.sent, IsEmpty());
}

TEST_F(EditorFixture, EqualizeGivesEveryEntryOneDuration) {
    list.SetAll({"60(250)", "-1(1000)", "62(500)"});
    list.Select(1);
    list.SetCurrentEntry(2);
    editor.Equalize("250");
    EXPECT_THAT(list.All(), ElementsAre("60(250)", "-1(250)", "62(250)"));
    EXPECT_EQ(list.Selected(), -1);
    EXPECT_EQ(list.CurrentEntry(), 2);
    // The duration follows the edit box rule: 1 for a text that is no integer, negative numbers as
    // they are.
    editor.Equalize("abc");
    EXPECT_THAT(list.All(), ElementsAre("60(1)", "-1(1)", "62(1)"));
    editor.Equalize("-20");
    EXPECT_THAT(list.All(), ElementsAre("60(-20)", "-1(-20)", "62(-20)"));
    list.SetAll({});
    editor.Equalize("250");
    EXPECT_THAT(list.All(), IsEmpty());
}

TEST_F(EditorFixture, PlayAllIsIgnoredWhileBusyAndOnAnEmptyList) {
    editor.PlayAll();
    list.SetAll({"60(250)", "-1(250)", "62(500)"});
    {
        // Counts as a running playback until the block closes, so the PlayAll after the block is
        // heard again.
        const Waiter::Playing busy(waiter);  // another playback runs
        ASSERT_TRUE(player.PlaybackBusy());
        editor.PlayAll();
    }
    EXPECT_THAT(sys.sent, IsEmpty());
    ASSERT_FALSE(player.PlaybackBusy());
    editor.PlayAll();
    EXPECT_EQ(sys.words(), (std::vector<uint32_t>{0x7F3C90, 0x3C90, 0x7F3E90, 0x3E90}));
    // 250 + 250 + 500 ms make 1'000'000'000 ns, so the rest takes its time although it sends no
    // word. The value subtracted is where the fake clock starts.
    EXPECT_EQ(clock.now - 1'000'000'000, 1'000'000'000);
}

TEST_F(EditorFixture, PlaybackIsACopy) {
    list.SetAll({"60(250)", "62(250)"});
    // Empties the list in the middle of the playback. Note 62 still sounds, so the player does not
    // go back to the list for later entries.
    pump.onDispatch = [&] { list.SetAll({}); };
    editor.PlayAll();
    EXPECT_EQ(sys.words(), (std::vector<uint32_t>{0x7F3C90, 0x3C90, 0x7F3E90, 0x3E90}));
}

}  // namespace
}  // namespace velkaro

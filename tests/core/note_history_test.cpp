// The undo history of the note list: every command a step that undo takes
// back exactly (entries, selection, CurrentEntry) and redo does again, the
// redo steps dropped by a new change, and the bounds by steps and by bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "notes/NoteEditing.h"
#include "notes/NoteHistory.h"
#include "notes/NoteList.h"
#include "tests/fakes/Fakes.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;
using Entries = std::vector<std::string>;

// What undo must bring back and redo give again.
struct State {
    Entries entries;
    // -1 when no entry is selected.
    int selected;
    // Independent of selected, and it may lie outside the entries: the equalize case below starts
    // with 7 on a list of five.
    int32_t current;
    bool operator==(const State&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it in failure messages;
// without it a State would be shown as raw bytes.
void PrintTo(const State& s, std::ostream* os) {
    *os << "{";
    for (const std::string& e : s.entries) *os << e << " ";
    *os << "| selected " << s.selected << ", current " << s.current << "}";
}

// Hears the ranges the list tells its watchers.
struct RangeLog final : NoteListWatcher {
    std::vector<std::string> changes;
    // Writes each notice as kind, first entry and count: "rem 2 1" is one entry taken out at
    // position 2. For "all" the count is the length of the new list.
    void Changed(const NoteListChange& c) override {
        const char* kind = c.kind == NoteListChange::Kind::Inserted  ? "ins"
                           : c.kind == NoteListChange::Kind::Removed ? "rem"
                                                                     : "all";
        changes.push_back(std::string(kind) + " " + std::to_string(c.first) + " " + std::to_string(c.count));
    }
};

// A plain struct and not a GoogleTest fixture, so a loop can make a new one for each case and a
// test can pass its own limits. The member order matters: limits_ and list must exist before
// history_ is built from them, and history before editor takes its address.
struct HistoryFixture : FakeTimedOutput {
    explicit HistoryFixture(NoteHistory::Limits limits = {}) : limits_(limits) {
        // EXPECT and not ASSERT, because ASSERT leaves through a return statement that a
        // constructor does not allow.
        EXPECT_TRUE(out.Open(0));
    }
    MelodyPlayer player{waiter};
    NoteHistory::Limits limits_;
    NoteList list;
    // Optional so that start can destroy the history and build another one.
    std::optional<NoteHistory> history_{std::in_place, list, limits_};
    // Still valid after start: emplace builds the new history in the same storage, so this
    // reference and the pointer held by editor lead to the new one.
    NoteHistory& history = *history_;
    NoteEditor editor{list, player, &history};

    State state() const { return {list.All(), list.Selected(), list.CurrentEntry()}; }
    // A start the commands are run from, made before the history.
    void start(const State& s) {
        // No history exists while the list is filled, so the filling is not a step and a test
        // begins with nothing to undo.
        history_.reset();
        list.SetAll(s.entries);
        list.Select(s.selected);
        list.SetCurrentEntry(s.current);
        history_.emplace(list, limits_);
    }
};

// One row of the command table: the state to start from, the command, and the kind that undo and
// redo must report for it.
struct CommandCase {
    const char* name;
    State start;
    std::function<void(NoteEditor&, NoteList&, NoteHistory&)> command;
    EditKind kind;
};

// A load as the file commands make it: the entries replace the list, one step.
void Load(NoteList& list, NoteHistory& history, EditKind kind, Entries entries) {
    // Needs its name: the step closes when this object is destroyed, which has to be after SetAll.
    // A nameless temporary would end at once and the change would be recorded as EditKind::Other.
    NoteHistory::Scope step(&history, kind);
    list.SetAll(std::move(entries));
}

// Positions 0 to 4 with a rest at 3; an entry appended to these lands at 5.
const Entries kFive = {"60(250)", "62(500)", "64(125)", "-1(250)", "65(1000)"};

TEST(NoteHistory, EveryCommandIsUndoneExactlyAndRedoneAgain) {
    // Many rows give the selection and CurrentEntry different values, so a step that restored one
    // from the other would fail. Loads and appends onto an empty list are included because there
    // the state before has no entries at all.
    const CommandCase cases[] = {
        {"recorded note", {kFive, 1, 3}, [](NoteEditor& e, NoteList&, NoteHistory&) { e.AppendRecorded("67(333)"); },
         EditKind::Recorded},
        {"recorded into an empty list", {{}, -1, 0},
         [](NoteEditor& e, NoteList&, NoteHistory&) { e.AppendRecorded("60(1)"); }, EditKind::Recorded},
        {"apply in place", {kFive, 0, 2}, [](NoteEditor& e, NoteList&, NoteHistory&) { e.Apply("70", "90"); },
         EditKind::Apply},
        {"apply appending", {kFive, 4, -1}, [](NoteEditor& e, NoteList&, NoteHistory&) { e.Apply("70", "90"); },
         EditKind::Apply},
        {"insert", {kFive, 4, 1}, [](NoteEditor& e, NoteList&, NoteHistory&) { e.Insert("71", "10"); },
         EditKind::Insert},
        {"delete", {kFive, 2, 2}, [](NoteEditor& e, NoteList&, NoteHistory&) { e.DeleteCurrent(); },
         EditKind::Delete},
        {"delete the first", {kFive, 0, 0}, [](NoteEditor& e, NoteList&, NoteHistory&) { e.DeleteCurrent(); },
         EditKind::Delete},
        // The Delete key: the last entry made current at the press, then the
        // delete command at the release, which began at the press.
        {"Delete key", {kFive, 4, 1},
         [](NoteEditor& e, NoteList& l, NoteHistory&) {
             // This is 1 here. CurrentEntry moves to the last entry before the delete starts, so
             // the old value has to be handed to DeleteCurrent; otherwise undo would bring back
             // the moved value and the comparison with the start would fail.
             const int32_t was = l.CurrentEntry();
             l.MakeLastEntryCurrent();
             e.DeleteCurrent(was);
         },
         EditKind::Delete},
        {"clear", {kFive, 3, 3}, [](NoteEditor& e, NoteList&, NoteHistory&) { e.Clear(); }, EditKind::Clear},
        {"rest after the selected", {kFive, 1, 4}, [](NoteEditor& e, NoteList&, NoteHistory&) { e.AddRest(125); },
         EditKind::Rest},
        {"rest at the top", {kFive, -1, 4}, [](NoteEditor& e, NoteList&, NoteHistory&) { e.AddRest(1000); },
         EditKind::Rest},
        {"equalize", {kFive, 2, 7}, [](NoteEditor& e, NoteList&, NoteHistory&) { e.Equalize("250"); },
         EditKind::Equalize},
        {"text load", {kFive, 4, 4},
         [](NoteEditor&, NoteList& l, NoteHistory& h) { Load(l, h, EditKind::LoadText, {"1(1)", "", " x"}); },
         EditKind::LoadText},
        {"MIDI load over nothing", {{}, -1, 0},
         [](NoteEditor&, NoteList& l, NoteHistory& h) { Load(l, h, EditKind::LoadMidi, {"60(500)"}); }, EditKind::LoadMidi},
        {"restore", {kFive, 1, 1},
         [](NoteEditor&, NoteList& l, NoteHistory& h) { Load(l, h, EditKind::Restore, {"62(2)", "63(3)"}); },
         EditKind::Restore},
        {"add played", {kFive, 0, 2},
         [](NoteEditor& e, NoteList&, NoteHistory&) { e.AppendPlayed({"60(100)", "-1(300)", "64(50)"}); },
         EditKind::AddPlayed},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New for every row, so that UndoSteps counts the steps of one command only.
        HistoryFixture f;
        f.start(c.start);
        const State before = f.state();
        c.command(f.editor, f.list, f.history);
        const State after = f.state();
        // A command that changes no entry leaves no step, and then nothing below would have a step
        // to work on.
        ASSERT_NE(after.entries, before.entries);
        ASSERT_TRUE(f.history.CanUndo());
        EXPECT_EQ(f.history.UndoKind(), c.kind);
        EXPECT_EQ(f.history.UndoSteps(), 1u);

        EXPECT_TRUE(f.history.Undo());
        EXPECT_EQ(f.state(), before);
        EXPECT_FALSE(f.history.CanUndo());
        EXPECT_EQ(f.history.RedoKind(), c.kind);

        EXPECT_TRUE(f.history.Redo());
        EXPECT_EQ(f.state(), after);
        EXPECT_FALSE(f.history.CanRedo());

        // Back and forth again: the steps keep working.
        EXPECT_TRUE(f.history.Undo());
        EXPECT_EQ(f.state(), before);
        EXPECT_TRUE(f.history.Redo());
        EXPECT_EQ(f.state(), after);
    }
}

TEST(NoteHistory, StepsAreUndoneInOrderBackToTheStart) {
    HistoryFixture f;
    f.start({kFive, 2, 2});
    // states[k] is the state after k commands; the six commands below fill it up to states[6].
    std::vector<State> states{f.state()};
    f.editor.AppendRecorded("67(1)");
    states.push_back(f.state());
    f.editor.DeleteCurrent();
    states.push_back(f.state());
    f.editor.Equalize("100");
    states.push_back(f.state());
    f.editor.AddRest(15);
    states.push_back(f.state());
    f.editor.Insert("1", "2");
    states.push_back(f.state());
    f.editor.Clear();
    states.push_back(f.state());

    // Runs from k = 6 down to 1, and each undo must land on states[k - 1].
    for (size_t k = states.size() - 1; k > 0; --k) {
        ASSERT_TRUE(f.history.Undo());
        EXPECT_EQ(f.state(), states[k - 1]) << "undo to " << k - 1;
    }
    // With no step left undo returns false and must leave the list, selection and CurrentEntry
    // alone.
    EXPECT_FALSE(f.history.Undo());
    EXPECT_EQ(f.state(), states[0]);
    for (size_t k = 1; k < states.size(); ++k) {
        ASSERT_TRUE(f.history.Redo());
        EXPECT_EQ(f.state(), states[k]) << "redo to " << k;
    }
    EXPECT_FALSE(f.history.Redo());
}

TEST(NoteHistory, UndoPutsBackTheVeryEntriesAndTellsTheWatchersOnlyTheirRange) {
    HistoryFixture f;
    f.start({kFive, 2, 2});
    // The address of the stored text, compared again after the delete and the clear are undone.
    // Comparing the text alone would also accept a copy.
    const std::string* third = &f.list.At(2);
    RangeLog log;
    f.list.AddWatcher(&log);
    f.editor.DeleteCurrent();
    f.history.Undo();
    // Moved back, not copied.
    EXPECT_EQ(&f.list.At(2), third);
    f.editor.AppendPlayed({"1(1)", "2(2)"});
    f.history.Undo();
    f.history.Redo();
    f.editor.Clear();
    f.history.Undo();
    EXPECT_EQ(&f.list.At(2), third);
    // In order: the delete and its undo, the two played entries appended at 5, undone and redone,
    // then the clear and its undo. The last count is 7 because the five entries and the two
    // appended ones come back.
    EXPECT_EQ(log.changes, (std::vector<std::string>{"rem 2 1", "ins 2 1", "ins 5 2", "rem 5 2",
                                                     "ins 5 2", "all 0 0", "all 0 7"}));
    // The log is destroyed before the fixture, so the list has to give up its pointer here.
    f.list.RemoveWatcher(&log);
}

TEST(NoteHistory, ANewChangeAfterUndoDropsTheRedoSteps) {
    HistoryFixture f;
    f.start({kFive, 0, 0});
    f.editor.AppendRecorded("1(1)");
    f.editor.AppendRecorded("2(2)");
    f.editor.AppendRecorded("3(3)");
    f.history.Undo();
    f.history.Undo();
    // Of three appends two are undone, which leaves one step to undo and two to redo.
    EXPECT_EQ(f.history.RedoSteps(), 2u);
    f.editor.AddRest(62);
    EXPECT_FALSE(f.history.CanRedo());
    // These are the first append and the rest; the two undone appends can no longer be reached.
    EXPECT_EQ(f.history.UndoSteps(), 2u);
    f.history.Undo();
    f.history.Undo();
    EXPECT_EQ(f.list.All(), kFive);

    // A command that changed no entry leaves the redo steps as they are.
    f.history.Redo();
    f.history.Undo();
    // Its list starts without entries, so after the undo the delete, clear and equalize below find
    // nothing to change.
    HistoryFixture empty;
    empty.editor.AppendRecorded("1(1)");
    empty.history.Undo();
    empty.editor.DeleteCurrent();  // on an empty list: no change
    empty.editor.Clear();
    empty.editor.Equalize("5");
    EXPECT_TRUE(empty.history.CanRedo());
    EXPECT_FALSE(empty.history.CanUndo());
}

TEST(NoteHistory, ChangesWithinOneScopeAreOneStepAndUndoWaitsForTheScope) {
    HistoryFixture f;
    f.start({kFive, 1, 1});
    const State before = f.state();
    {
        NoteHistory::Scope step(&f.history, EditKind::AddPlayed);
        f.list.Append("1(1)");
        f.list.Remove(0);
        f.list.Insert(2, "2(2)");
        f.list.Select(3);
        EXPECT_FALSE(f.history.Undo());  // not amid a command
        {
            NoteHistory::Scope inner(&f.history, EditKind::Clear);  // joins the outer one
            f.list.SetAll({"9(9)"});
        }
        // The end of the inner scope has made no step; one is counted only when the outer scope
        // closes.
        EXPECT_EQ(f.history.UndoSteps(), 0u);
    }
    EXPECT_EQ(f.history.UndoSteps(), 1u);
    // The outer scope names the step, and the inner Clear has no say in it.
    EXPECT_EQ(f.history.UndoKind(), EditKind::AddPlayed);
    const State after = f.state();
    f.history.Undo();
    // One undo takes back the append, the removal, the insertion, the selection and the
    // replacement together.
    EXPECT_EQ(f.state(), before);
    f.history.Redo();
    EXPECT_EQ(f.state(), after);

    // A change that no command announced is a step of its own.
    f.list.Append("3(3)");
    EXPECT_EQ(f.history.UndoKind(), EditKind::Other);
    f.history.Undo();
    EXPECT_EQ(f.state(), after);
}

TEST(NoteHistory, TheOldestStepsGoFirstBeyondTheStepBound) {
    // The byte bound is far out of reach here, so only the bound of three steps acts.
    HistoryFixture f({.steps = 3, .bytes = size_t{1} << 30});
    int listened = 0;
    f.history.SetListener([&] { ++listened; });
    std::vector<State> states{f.state()};
    for (int i = 0; i < 5; ++i) {
        f.editor.AppendRecorded(std::to_string(i) + "(1)");
        states.push_back(f.state());
    }
    EXPECT_EQ(listened, 5);
    EXPECT_EQ(f.history.UndoSteps(), 3u);
    while (f.history.Undo()) {
    }
    // Five appends with the newest three kept: undo can go back only to the state after the second
    // one.
    EXPECT_EQ(f.state(), states[2]);
    // Five changes and three undos that did something. The fourth undo, which ends the loop,
    // returns false and does not call the listener.
    EXPECT_EQ(listened, 8);
}

TEST(NoteHistory, TheOldestStepsGoFirstBeyondTheByteBoundButTheNewestStays) {
    // Room for a few small steps; a clear of a long list alone is more.
    HistoryFixture f({.steps = 1000, .bytes = 400});
    f.start({kFive, 0, 0});
    for (int i = 0; i < 10; ++i) f.editor.AppendRecorded("60(250)");
    // The number that fits in 400 bytes depends on the size of a step, so it is only bracketed: at
    // least 2, fewer than the 10 made.
    const size_t small = f.history.UndoSteps();
    EXPECT_GE(small, 2u);
    EXPECT_LT(small, 10u);
    EXPECT_LE(f.history.Bytes(), 400u);

    Entries many(1000, std::string(40, '7'));  // past the string's inner buffer
    Load(f.list, f.history, EditKind::LoadText, many);
    f.editor.Clear();
    // This one step is far above the 400 bytes. It pushes out all the older ones but stays itself,
    // or the latest command could not be undone.
    EXPECT_EQ(f.history.UndoSteps(), 1u);  // the clear, holding the thousand
    EXPECT_GT(f.history.Bytes(), 1000 * (sizeof(std::string) + 40));
    f.history.Undo();
    EXPECT_EQ(f.list.All(), many);
    // Undone, the step holds what the clear left: nothing.
    EXPECT_LT(f.history.Bytes(), 1024u);
    // The thousand entries move from the list into the step again, so the clear can be repeated
    // after its undo.
    f.history.Redo();
    EXPECT_TRUE(f.list.All().empty());
}

TEST(NoteHistory, AnAppendStepCostsLessThanTwoHundredBytes) {
    HistoryFixture f;
    for (int i = 0; i < 1000; ++i) f.editor.AppendRecorded("60(250)");
    EXPECT_EQ(f.history.UndoSteps(), 1000u);
    // While the entry is in the list, an append step need not hold its text: removing it again
    // takes only the position and the count.
    EXPECT_LT(f.history.Bytes(), 1000u * 200);
    // Undone appends hold their entries.
    for (int i = 0; i < 1000; ++i) f.history.Undo();
    // Now the entries have left the list and only the redo steps hold them, so the byte count must
    // include each text.
    EXPECT_GT(f.history.Bytes(), 1000u * EntryBytes("60(250)"));
    EXPECT_EQ(f.list.Count(), 0);
}

}  // namespace
}  // namespace velkaro

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "core/CommandError.h"
#include "notes/NoteEditing.h"
#include "notes/NoteEntry.h"
#include "notes/NoteHistory.h"
#include "notes/NoteList.h"
#include "notes/Quantize.h"
#include "tests/core/CommandFailure.h"
#include "tests/fakes/Fakes.h"

namespace velkaro {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace velkaro::testing;

using Entries = std::vector<std::string>;

TEST(Quantize, TableOfListsAndGrids) {
    struct Case {
        Entries in;
        int32_t grid;
        Entries out;
    } cases[] = {
        // Already on the grid: unchanged.
        {{"60(500)", "-1(250)", "62(250)"}, kEighthGrid, {"60(500)", "-1(250)", "62(250)"}},
        // Played a little late and early: each boundary to its nearest line.
        {{"60(480)", "62(530)", "64(490)"}, kQuarterGrid, {"60(500)", "62(500)", "64(500)"}},
        // The running sum decides, so small errors never add up: three
        // entries of 260 end at 260, 520, 780 -> 250, 500, 750.
        {{"60(260)", "62(260)", "64(260)"}, kEighthGrid, {"60(250)", "62(250)", "64(250)"}},
        // (190 + 190 + 190 = 570 -> 625, where rounding each alone gives 750.)
        {{"60(190)", "62(190)", "64(190)"}, kSixteenthGrid, {"60(250)", "62(125)", "64(250)"}},
        // A tie goes to the later line.
        {{"60(125)", "62(375)"}, kEighthGrid, {"60(250)", "62(250)"}},
        // A short note keeps one step; the next long one gives the time back.
        {{"60(40)", "62(960)"}, kQuarterGrid, {"60(500)", "62(500)"}},
        // A short rest between two notes is kept too.
        {{"60(500)", "-1(30)", "62(470)"}, kQuarterGrid, {"60(500)", "-1(500)", "62(500)"}},
        // Zero and negative lengths count as no time and keep one step.
        {{"60(0)", "-1(-300)", "62(250)"}, kEighthGrid, {"60(250)", "-1(250)", "62(250)"}},
        // Entries as a loaded file may hold them are written anew.
        {{" 60(250)", "$3C(490)"}, kQuarterGrid, {"60(500)", "60(500)"}},
        {{}, kQuarterGrid, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in) + " grid " + std::to_string(c.grid));
        EXPECT_THAT(QuantizeEntries(c.in, c.grid), ElementsAreArray(c.out));
    }
}

TEST(Quantize, AnEntryThatDoesNotConvertFails) {
    EXPECT_EQ(Failure([] { QuantizeEntries({"60(250)", "60 (250)"}, kEighthGrid); }),
              CommandError::NotAnInteger("60 "));
}

// Random lists of notes and rests, short and long, on the three grids.
TEST(Quantize, RandomListsLandOnTheGridAndKeepTheirNotes) {
    std::mt19937 random(20270104);
    std::uniform_int_distribution<int> count(1, 40), note(-1, 127), length(0, 1500);
    for (int32_t grid : {kQuarterGrid, kEighthGrid, kSixteenthGrid}) {
        for (int round = 0; round < 300; ++round) {
            Entries in;
            std::vector<ParsedEntry> before;
            int64_t total = 0;
            int shortOnes = 0;  // entries shorter than a step, which may be lengthened
            for (int i = count(random); i > 0; --i) {
                const ParsedEntry e{note(random), length(random)};
                before.push_back(e);
                in.push_back(MakeNoteEntry(e.note, e.duration));
                total += e.duration;
                if (e.duration < grid) ++shortOnes;
            }
            const Entries out = QuantizeEntries(in, grid);
            ASSERT_EQ(out.size(), in.size());
            int64_t boundary = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                const ParsedEntry after = ParseNoteEntry(out[i]);
                ASSERT_EQ(after.note, before[i].note) << "entry " << i;
                ASSERT_GE(after.duration, grid) << "entry " << i;
                boundary += after.duration;
                ASSERT_EQ(boundary % grid, 0) << "entry " << i;
            }
            // No more than half a step (exactly half only where the sum lies
            // midway between two lines), plus at most one step for each entry
            // that had to be lengthened to one.
            const int64_t moved = std::abs(boundary - total);
            EXPECT_LE(moved * 2, grid + 2 * int64_t{grid} * shortOnes) << ::testing::PrintToString(in);
            if (shortOnes == 0) {
                EXPECT_LE(moved * 2, grid) << ::testing::PrintToString(in);
            }
        }
    }
}

struct ChangeCounter final : NoteListWatcher {
    std::vector<NoteListChange::Kind> kinds;
    void Changed(const NoteListChange& change) override { kinds.push_back(change.kind); }
};

struct QuantizeCommand : ::testing::Test, FakeTimedOutput {
    MelodyPlayer player{waiter};
    NoteList list;
    NoteHistory history{list};
    NoteEditor editor{list, player, &history};
    ChangeCounter changes;

    void SetUp() override { list.AddWatcher(&changes); }
    void TearDown() override { list.RemoveWatcher(&changes); }
};

TEST_F(QuantizeCommand, ReplacesTheListInOneChange) {
    list.SetAll({"60(230)", "-1(40)", "62(740)"});
    list.Select(1);
    list.SetCurrentEntry(2);
    changes.kinds.clear();
    editor.Quantize(kEighthGrid);
    EXPECT_THAT(list.All(), ElementsAre("60(250)", "-1(250)", "62(500)"));
    EXPECT_THAT(changes.kinds, ElementsAre(NoteListChange::Kind::Replaced));
    EXPECT_EQ(list.Selected(), -1);
    EXPECT_EQ(list.CurrentEntry(), 2);
}

TEST_F(QuantizeCommand, OneUndoRestoresTheListExactlyAndRedoDoesItAgain) {
    const std::vector<std::string> played = {"60(230)", " 62(260)", "-1(40)", "64(740)", "65(0)"};
    list.SetAll(played);
    list.Select(2);
    editor.Quantize(kEighthGrid);
    const std::vector<std::string> quantized = list.All();
    for (const std::string& e : quantized) EXPECT_EQ(ParseNoteEntry(e).duration % kEighthGrid, 0) << e;
    EXPECT_EQ(history.UndoKind(), EditKind::Quantize);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(list.All(), played);
    EXPECT_EQ(history.UndoKind(), EditKind::Other);  // the list's filling before it
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(list.All(), quantized);
}

TEST_F(QuantizeCommand, AFailureOrAnEmptyListChangesNothing) {
    editor.Quantize(kQuarterGrid);
    EXPECT_TRUE(changes.kinds.empty());
    list.SetAll({"60(230)", "xyz"});
    changes.kinds.clear();
    EXPECT_EQ(Failure([&] { editor.Quantize(kQuarterGrid); }), CommandError::NotAnInteger(""));
    EXPECT_THAT(list.All(), ElementsAre("60(230)", "xyz"));
    EXPECT_TRUE(changes.kinds.empty());
    EXPECT_NE(history.UndoKind(), EditKind::Quantize);
}

}  // namespace
}  // namespace velkaro

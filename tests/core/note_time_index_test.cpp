// The index of the melody's running times: where each entry lies in time
// and on which row, kept by the list's change notices alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "notes/NoteList.h"
#include "notes/NoteTimeIndex.h"

namespace velkaro {
namespace {

using Index = NoteTimeIndex;

// Start, length and row of every entry, and the total.
struct Laid {
    // Position i in each of the three vectors belongs to entry i of the list.
    std::vector<int64_t> starts, lengths;
    std::vector<int> rows;
    int64_t total;
    bool operator==(const Laid&) const = default;
};

// Reads the index through its queries alone, so two indexes are equal here when they give the same
// answers, however they got there.
Laid LaidOut(const Index& index) {
    Laid laid{{}, {}, {}, index.TotalLength()};
    for (int i = 0; i < index.Count(); ++i) {
        laid.starts.push_back(index.Start(i));
        laid.lengths.push_back(index.Length(i));
        laid.rows.push_back(index.Row(i));
    }
    return laid;
}

TEST(NoteTimeIndex, EntriesFollowOneAnotherOnTheRowsTheParseRuleGives) {
    // An out-of-range note still takes its time, while an unread entry and a negative duration
    // take none. The last character is dropped whatever it is: "60(250]" gives 250, but "60(250"
    // gives 25. A blank before the note is accepted, one after it is not.
    struct Case {
        const char* entry;
        int row;
        int64_t length;
    } cases[] = {
        {"60(250)", 60, 250},       {"-1(125)", Index::kRest, 125},  {"0(10)", 0, 10},
        {"127(10)", 127, 10},       {"128(40)", Index::kOutOfRange, 40}, {"-5(40)", Index::kOutOfRange, 40},
        {"300(0)", Index::kOutOfRange, 0}, {"xyz", Index::kUnread, 0},  {"60 (250)", Index::kUnread, 0},
        {"", Index::kUnread, 0},    {"$3C(250)", 60, 250},           {"60(250]", 60, 250},
        {"60(250", 60, 25},         {" 62(100)", 62, 100},           {"64(-30)", 64, 0},
    };
    NoteList list;
    // Made while the list is empty, so all it knows about the entries comes from the notices of
    // Append.
    Index index(list);
    // The sum of the lengths so far. "$3C(250)", for example, must start at 475, after 250 + 125 +
    // 10 + 10 + 40 + 40.
    int64_t start = 0;
    for (const Case& c : cases) {
        list.Append(c.entry);
        const int i = list.Count() - 1;
        EXPECT_EQ(index.Row(i), c.row) << c.entry;
        EXPECT_EQ(index.Length(i), c.length) << c.entry;
        EXPECT_EQ(index.Start(i), start) << c.entry;
        start += c.length;
    }
    EXPECT_EQ(index.TotalLength(), start);
}

// After any sequence of changes the index is the one made afresh from the
// list, its blocks' row sets included.
TEST(NoteTimeIndex, FollowsEveryKindOfChangeAsAFreshIndexWouldSeeTheList) {
    std::mt19937 rng(7);
    const auto entry = [&] {
        // One time in eight each gives a rest, an unreadable entry and the out-of-range note 200;
        // the other five give notes 0 to 127.
        switch (rng() % 8) {
            case 0: return std::string("-1(") + std::to_string(rng() % 500) + ")";
            case 1: return std::string("bad");
            case 2: return std::string("200(") + std::to_string(rng() % 500) + ")";
            default: return std::to_string(rng() % 128) + "(" + std::to_string(rng() % 1000) + ")";
        }
    };
    NoteList list;
    Index index(list);
    for (int step = 0; step < 3000; ++step) {
        const int count = list.Count();
        // Of the 20 values, 12 append, 4 insert and 3 remove, so the list tends to grow. Value 19
        // replaces the whole list, but only when the step is divisible by 7. An empty list is
        // always appended to, as there is nothing to remove.
        const unsigned what = rng() % 20;
        if (what < 12 || count == 0)
            list.Append(entry());
        else if (what < 16)
            list.Insert(static_cast<int>(rng() % static_cast<unsigned>(count + 1)), entry());
        else if (what < 19)
            list.Remove(static_cast<int>(rng() % static_cast<unsigned>(count)));
        else if (step % 7 == 0) {
            std::vector<std::string> all;
            for (int k = 0; k < 150; ++k) all.push_back(entry());
            list.SetAll(all);
        }
        if (step % 100 != 99) continue;
        // Built in one go from the finished list, whereas index has followed it change by change.
        const Index fresh(list);
        ASSERT_EQ(LaidOut(index), LaidOut(fresh)) << "after step " << step;
        ASSERT_EQ(index.BlockCount(), fresh.BlockCount());
        for (int b = 0; b < index.BlockCount(); ++b) {
            // One bit for each note that occurs in the block: row 100 is bit 36 of word 1. Entries
            // with a row below 0 set no bit.
            Index::RowSet want{};
            // The last block may be only partly filled, so the end is cut to the count of the
            // list.
            for (int i = b * Index::kBlockSize; i < std::min(list.Count(), (b + 1) * Index::kBlockSize); ++i)
                if (fresh.Row(i) >= 0) want[static_cast<size_t>(fresh.Row(i)) / 64] |= uint64_t{1} << (fresh.Row(i) % 64);
            ASSERT_EQ(index.BlockRows(b), want) << "block " << b << " after step " << step;
        }
    }
    list.SetAll({});
    EXPECT_EQ(index.Count(), 0);
    EXPECT_EQ(index.TotalLength(), 0);
    EXPECT_EQ(index.BlockCount(), 0);
}

TEST(NoteTimeIndex, TimesFindTheEntriesAViewShows) {
    // Starts 0, 100, 100 (no length), 100, 300 (a rest), 400.
    NoteList list;
    // The entries run from 0 to 100, 100 to 100, 100 to 300, 300 to 400 and 400 to 450.
    list.SetAll({"60(100)", "bad", "62(200)", "-1(100)", "64(50)"});
    const Index index(list);
    ASSERT_EQ(index.TotalLength(), 450);
    struct Case {
        int64_t t;
        // The first is the first entry whose end is at or after t, the second the first whose
        // start is after t; both are 5, the count, when there is none. A view from 101 to 299 thus
        // shows entries from 2 up to, but not including, 3.
        int endingFrom, startingAfter;
    } cases[] = {
        {-10, 0, 0}, {0, 0, 1}, {50, 0, 1}, {99, 0, 1}, {100, 0, 3}, {101, 2, 3},
        {299, 2, 3}, {300, 2, 4}, {301, 3, 4}, {449, 4, 5}, {450, 4, 5}, {451, 5, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index.FirstEndingFrom(c.t), c.endingFrom) << c.t;
        EXPECT_EQ(index.FirstStartingAfter(c.t), c.startingAfter) << c.t;
    }
}

}  // namespace
}  // namespace velkaro

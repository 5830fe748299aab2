/*
 * Pins the text side of the note list: converting integers, cutting an entry such as 60(250) into
 * note and duration, and joining, rewriting and splitting comma-separated melodies. Tables of rows
 * run through one loop and print their input on failure. A failed parse carries the exact text
 * that did not convert, so those rows also show where an entry is cut.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/CommandError.h"
#include "tests/core/CommandFailure.h"
#include "notes/NoteEntry.h"

namespace velkaro {
namespace {

using ::testing::ElementsAre;

// Leading spaces are skipped, but a trailing space or a tab is refused. Decimal text must fit 32
// signed bits, while hexadecimal may fill all 32 and wraps, so $FFFFFFFF gives -1 and $100000000
// gives nothing.
TEST(IntegerConversion, Table) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"0", 0}, {"60", 60}, {"-1", -1}, {"+15", 15}, {"   42", 42}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"$3C", 60}, {"x3c", 60}, {"X3C", 60}, {"0x3C", 60}, {"0X3c", 60}, {" $10", 16},
        {"$FFFFFFFF", -1}, {"$80000000", INT32_MIN}, {"$100000000", std::nullopt},
        {"", std::nullopt}, {"   ", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt},
        {"$", std::nullopt}, {"0x", std::nullopt}, {"-$10", std::nullopt}, {"$-10", std::nullopt},
        {"60 ", std::nullopt}, {"6 0", std::nullopt}, {"\t60", std::nullopt}, {"1e3", std::nullopt},
        {"$3G", std::nullopt}, {"--1", std::nullopt}, {"0b1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TryStrToInt(c.text), c.value) << '"' << c.text << '"';
        // No row converts to -7, so getting it back can only mean that the fallback was used.
        EXPECT_EQ(StrToIntDef(c.text, -7), c.value.value_or(-7)) << '"' << c.text << '"';
    }
}

TEST(IntegerConversion, FailureNamesTheText) {
    EXPECT_EQ(testing::Failure([] { StrToInt("60 "); }), CommandError::NotAnInteger("60 "));
}

// The cut is at the last "(" and the final character is dropped whatever it is, so 60(250 yields
// 25. In the quoted row neither half converts, yet 250) is reported: the duration is converted
// before the note.
TEST(ParseNoteEntry, Table) {
    struct Case {
        const char* entry;
        int32_t note, duration;
        const char* badText;  // the text that does not convert; nullptr: parses
    } cases[] = {
        {"60(250)", 60, 250, nullptr},
        {"-1(15)", -1, 15, nullptr},
        {"60(250]", 60, 250, nullptr},
        {"60(250", 60, 25, nullptr},
        {" 60(250)", 60, 250, nullptr},
        {"$3C(250)", 60, 250, nullptr},
        {"60(($10)", 0, 0, "60("},
        {"60 (250)", 0, 0, "60 "},
        {"60", 0, 0, ""},
        {"(250)", 0, 0, ""},
        {"", 0, 0, ""},
        {"xyz", 0, 0, ""},
        {"abc(250)", 0, 0, "abc"},
        {"60(x)", 0, 0, "x"},
        {"60(1(250)", 0, 0, "60(1"},
        {"60()", 0, 0, ""},
        {"\"60(250)\"", 0, 0, "250)"},
        {"300(-5)", 300, -5, nullptr},
    };
    for (const Case& c : cases) {
        if (!c.badText) {
            EXPECT_EQ(ParseNoteEntry(c.entry), (ParsedEntry{c.note, c.duration})) << c.entry;
            continue;
        }
        EXPECT_EQ(testing::Failure([&] { ParseNoteEntry(c.entry); }), CommandError::NotAnInteger(c.badText))
            << c.entry;
    }
}

// A space, tab, comma or quote puts an entry in quotes, with inner quotes doubled. A lone empty
// entry is quoted too, which tells it from an empty list.
TEST(CommaText, QuotingRules) {
    struct Case {
        std::vector<std::string> entries;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"60(250)", "-1(250)", "62(500)"}, "60(250),-1(250),62(500)"},
        {{"a b", "60(1)"}, "\"a b\",60(1)"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"1,2"}, "\"1,2\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"до(250)"}, "до(250)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommaText(c.entries), c.text);
        // The melody form ends in a comma even for an empty list, where it is just ",".
        EXPECT_EQ(MelodyText(c.entries), std::string(c.text) + ",");
    }
}

TEST(EqualizeDurations, Table) {
    struct Case {
        const char* text;
        int32_t d;
        const char* result;
    } cases[] = {
        {"", 250, ""},
        {"60(250)", 100, "60(100)"},
        {"60(250),-1(1000),62(500)", 250, "60(250),-1(250),62(250)"},
        {"60(250),-1(1000)", -3, "60(-3),-1(-3)"},
        {"60(2)(3)", 7, "60(2)(7)"},           // the last "(" counts
        {"abc,60(1)", 5, "(5),60(5)"},          // a piece without "(" keeps no note text
        {"60(1),,62(1)", 5, "60(5),(5),62(5)"},  // an empty piece
        {"60(1),", 5, "60(5)"},                 // nothing after a final comma
        {"60(1),6(", 5, "60(5),(5)"},           // the final character is left out
        {"(250)", 5, "(5)"},
        {"x", 5, "(5)"},
    };
    // Dropping the final character costs 60(250) nothing, since everything from its last "(" is
    // rewritten anyway.
    for (const Case& c : cases) EXPECT_EQ(EqualizeDurations(c.text, c.d), c.result) << c.text;
}

TEST(SplitAtCommas, KeepsEmptyPieces) {
    // Two commas make three pieces, and text without a comma makes one, even when it is empty.
    EXPECT_THAT(SplitAtCommas("a,,b"), ElementsAre("a", "", "b"));
    EXPECT_THAT(SplitAtCommas(""), ElementsAre(""));
}

}  // namespace
}  // namespace velkaro

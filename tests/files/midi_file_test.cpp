#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "notes/Playback.h"
#include "smf/MidiFile.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/SmfCheck.h"

namespace velkaro::smf {
namespace {

using velkaro::testing::CheckSmf;
using velkaro::testing::Hex;
using velkaro::testing::SmfContent;
using velkaro::testing::ToHex;

std::string VarLenHex(uint32_t value) {
    std::array<uint8_t, kVarLenCells> cells{};
    const int n = EncodeVarLen(value, cells);
    return ToHex(Bytes(cells.begin(), cells.begin() + n));
}

TEST(EncodeVarLen, Table) {
    const struct {
        uint32_t value;
        const char* hex;
    } cases[] = {
        {0, "00"},
        {0x7F, "7F"},
        {0x80, "81 00"},
        {200, "81 48"},
        {0x3FFF, "FF 7F"},
        {0x4000, "81 80 00"},
        {0x1FFFFF, "FF FF 7F"},
        {0x200000, "81 80 80 00"},
        {0x0FFFFFFF, "FF FF FF 7F"},
        // Beyond what a file may hold, still encoded exactly.
        {0x10000000, "81 80 80 80 00"},
        {0xFFFFFFFF, "8F FF FF FF 7F"},
    };
    for (const auto& c : cases) EXPECT_EQ(VarLenHex(c.value), c.hex) << c.value;
}

TEST(AppendBigEndian, MostSignificantByteFirst) {
    Bytes b;
    AppendBigEndian(b, 0x00000006u, 4);
    AppendBigEndian(b, 0x12345678u, 4);
    AppendBigEndian(b, 0x0014u, 2);
    AppendBigEndian(b, 0xABCDu, 2);
    EXPECT_EQ(b, Hex("00 00 00 06 12 34 56 78 00 14 AB CD"));
}

TEST(WriteTempo, MicrosecondsPerQuarterNote) {
    const struct {
        int32_t bpm;
        const char* hex;
    } cases[] = {
        {10, "00 FF 51 03 5B 8D 80"}, {120, "00 FF 51 03 07 A1 20"},
        {500, "00 FF 51 03 01 D4 C0"}, {70, "00 FF 51 03 0D 14 36"},
        {200, "00 FF 51 03 04 93 E0"}, {4, "00 FF 51 03 E4 E1 C0"},
        // Tempos too slow for 24 bits, zero and negative: the slowest one.
        {3, "00 FF 51 03 E4 E1 C0"}, {0, "00 FF 51 03 E4 E1 C0"}, {-120, "00 FF 51 03 E4 E1 C0"},
    };
    for (const auto& c : cases) {
        Bytes b;
        WriteTempo(b, c.bpm);
        EXPECT_EQ(ToHex(b), c.hex) << c.bpm;
    }
}

TEST(EventWriters, Bytes) {
    Bytes b;
    WriteSignatureText(b, "Xo's Velkaro");
    EXPECT_EQ(ToHex(b), "00 FF 02 0C 58 6F 27 73 20 56 65 6C 6B 61 72 6F");
    b.clear();
    WriteSignatureText(b, std::string(200, 'a'));  // a length of 128 or more takes two bytes
    EXPECT_EQ(ToHex(Bytes(b.begin(), b.begin() + 6)), "00 FF 02 81 48 61");
    EXPECT_EQ(b.size(), 5u + 200u);
    b.clear();
    WriteProgramChange(b, 127);
    WriteNoteEvent(b, 200, 60, true, 127);
    WriteNoteEvent(b, 0, 60, false, 127);
    WriteEndOfTrack(b);
    EXPECT_EQ(ToHex(b), "00 C0 7F 81 48 90 3C 7F 00 80 3C 7F 00 FF 2F 00");
}

TEST(MsToTicks, AtDivision20) {
    const struct {
        int64_t ms;
        uint64_t ticks;
    } cases[] = {
        {0, 0}, {24, 0}, {25, 1}, {250, 10}, {1000, 40}, {3175, 127}, {3200, 128},
        {214748, 8589},
        // Where 32-bit arithmetic would wrap: exact.
        {214749, 8589}, {1000000, 40000}, {INT32_MAX, 85899345},
        {-1, 0}, {-250, 0}, {INT32_MIN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MsToTicks(c.ms, 20), c.ticks) << c.ms;
        // The playback times entries with the same ticks.
        if (c.ms >= INT32_MIN && c.ms <= INT32_MAX) {
            EXPECT_EQ(DurationTicks(static_cast<int32_t>(c.ms)), static_cast<int64_t>(c.ticks)) << c.ms;
        }
    }
    EXPECT_EQ(MsToTicks(250, 96), 48u);
    EXPECT_EQ(MsToTicks(INT32_MAX, 32767), 140733193322u);
}

// The bytes of the note-off delta of one note of durationMs at division 20.
std::string NoteOffDelta(int32_t durationMs) {
    MidiFileBuilder b;
    b.BeginMidiFile(20, 120, "", 0);
    const size_t before = b.TrackData().size();
    b.AddNote(0, 60, durationMs);
    const Bytes& t = b.TrackData();
    // note-on 00 90 3C 7F, then the delta, then 80 3C 7F.
    return ToHex(Bytes(t.begin() + static_cast<long>(before) + 4, t.end() - 3));
}

TEST(MidiFileBuilder, NoteOffDeltas) {
    const struct {
        int32_t ms;
        const char* hex;
    } cases[] = {
        {0, "00"}, {24, "00"}, {25, "01"}, {250, "0A"}, {1000, "28"}, {3175, "7F"},
        {3200, "81 00"}, {214748, "C3 0D"}, {INT32_MAX, "A8 FA F0 51"}, {-1, "00"}, {INT32_MIN, "00"},
    };
    for (const auto& c : cases) EXPECT_EQ(NoteOffDelta(c.ms), c.hex) << c.ms;
}

// The file of the note list 60(250), -1(250): the rest is time before the
// end of track, not a note.
TEST(MidiFileBuilder, NoteThenRest) {
    MidiFileBuilder b;
    b.BeginMidiFile(20, 120, "Xo's Velkaro", 0);
    b.AddNote(0, 60, 250);
    b.AddRest(250);
    EXPECT_EQ(ToHex(b.FinishMidiFile()),
              "4D 54 68 64 00 00 00 06 00 00 00 01 00 14 "
              "4D 54 72 6B 00 00 00 26 "
              "00 FF 51 03 07 A1 20 "
              "00 FF 02 0C 58 6F 27 73 20 56 65 6C 6B 61 72 6F "
              "00 C0 00 "
              "00 90 3C 7F 0A 80 3C 7F "
              "0A FF 2F 00");
}

TEST(MidiFileBuilder, RestsShiftTheNextNote) {
    MidiFileBuilder b;
    b.BeginMidiFile(20, 120, "", 5);
    b.AddRest(250);
    b.AddRest(1000);
    b.AddNote(3, 62, 500);  // 10 + 40 + 3 ticks after the start
    b.AddNote(0, 64, 25);
    EXPECT_EQ(ToHex(b.FinishMidiFile()),
              "4D 54 68 64 00 00 00 06 00 00 00 01 00 14 "
              "4D 54 72 6B 00 00 00 22 "
              "00 FF 51 03 07 A1 20 00 FF 02 00 00 C0 05 "
              "35 90 3E 7F 14 80 3E 7F 00 90 40 7F 01 80 40 7F 00 FF 2F 00");
}

TEST(MidiFileBuilder, KeysOutsideTheMidiRangeAreSilence) {
    for (int key : {-1, -5, 128, 131, 255, 300, INT32_MIN, INT32_MAX}) {
        MidiFileBuilder b;
        b.BeginMidiFile(20, 120, "", 0);
        b.AddNote(0, key, 250);
        b.AddNote(0, 60, 25);
        const Bytes file = b.FinishMidiFile();
        SmfContent c;
        ASSERT_EQ(CheckSmf(file, c), "") << key;
        ASSERT_EQ(c.notes.size(), 1u) << key;
        EXPECT_EQ(c.notes[0], (velkaro::testing::SmfNote{60, 10, 11})) << key;
        EXPECT_EQ(c.endTick, 11u);
    }
}

TEST(MidiFileBuilder, ProgramOutsideTheRangeIsZero) {
    for (int program : {-1, 128, 255, 1000}) {
        MidiFileBuilder b;
        b.BeginMidiFile(20, 120, "", program);
        const Bytes f = b.FinishMidiFile();
        EXPECT_EQ(ToHex(Bytes(f.end() - 7, f.end())), "00 C0 00 00 FF 2F 00") << program;
    }
}

TEST(MidiFileBuilder, NoNotes) {
    MidiFileBuilder b;
    b.BeginMidiFile(20, 120, "Xo's Velkaro", 0);
    const Bytes f = b.FinishMidiFile();
    ASSERT_EQ(f.size(), 52u);
    EXPECT_EQ(ToHex(Bytes(f.begin() + 14, f.begin() + 22)), "4D 54 72 6B 00 00 00 1E");
}

TEST(MidiFileBuilder, OtherDivision) {
    MidiFileBuilder b;
    b.BeginMidiFile(96, 120, "", 0);
    b.AddNote(0, 60, 250);
    const Bytes f = b.FinishMidiFile();
    EXPECT_EQ(ToHex(Bytes(f.begin() + 12, f.begin() + 14)), "00 60");
    SmfContent c;
    ASSERT_EQ(CheckSmf(f, c), "");
    EXPECT_EQ(c.notes.at(0).off, 48u);
}

TEST(MidiFileBuilder, EveryFileDependsOnlyOnItsOwnCalls) {
    auto build = [](MidiFileBuilder& b) {
        b.BeginMidiFile(20, 90, "Xo's Velkaro", 7);
        b.AddNote(0, 60, 250);
        b.AddRest(100);
        b.AddNote(0, 62, 500);
        return b.FinishMidiFile();
    };
    MidiFileBuilder b;
    const Bytes first = build(b);
    EXPECT_EQ(build(b), first);
    // Finishing again gives the same file, with one end of track.
    EXPECT_EQ(b.FinishMidiFile(), first);
    // An abandoned file, with rests pending, leaves nothing behind.
    b.BeginMidiFile(96, 10, "other", 1);
    b.AddNote(0, 70, 9999);
    b.AddRest(5000);
    EXPECT_EQ(build(b), first);
}

// Deltas beyond four bytes are split by empty text events; the time stays.
TEST(MidiFileBuilder, LongSilenceIsSplit) {
    MidiFileBuilder b;
    b.BeginMidiFile(20, 120, "", 0);
    for (int i = 0; i < 4; ++i) b.AddRest(INT32_MAX);  // 4 * 85899345 ticks
    b.AddNote(0, 60, 250);
    const Bytes f = b.FinishMidiFile();
    EXPECT_EQ(ToHex(Bytes(f.begin() + 36, f.end())),
              "FF FF FF 7F FF 01 00 A3 EB C2 45 90 3C 7F 0A 80 3C 7F 00 FF 2F 00");
    SmfContent c;
    ASSERT_EQ(CheckSmf(f, c), "");
    EXPECT_EQ(c.notes.at(0).on, 4u * 85899345u);

    // A single note longer than four bytes of ticks, at a fine division.
    b.BeginMidiFile(32767, 120, "", 0);
    b.AddNote(0, 60, INT32_MAX);
    b.AddRest(INT32_MAX);
    ASSERT_EQ(CheckSmf(b.FinishMidiFile(), c), "");
    EXPECT_EQ(c.notes.at(0).off, 140733193322u);
    EXPECT_EQ(c.endTick, 2 * 140733193322u);
}

// Random note lists: every file is well formed and its notes and times are
// those of the list, timed with the playback's ticks.
TEST(MidiFileBuilder, RandomListsAreWellFormed) {
    std::mt19937 rng(20240611);
    const int32_t specialDurations[] = {0, 1, 24, 25, 249, 3200, 214748, 214749, INT32_MAX, -1, INT32_MIN};
    for (int round = 0; round < 200; ++round) {
        const int count = std::uniform_int_distribution<int>(0, 60)(rng);
        MidiFileBuilder b;
        const int program = std::uniform_int_distribution<int>(-1, 130)(rng);
        b.BeginMidiFile(20, std::uniform_int_distribution<int>(10, 500)(rng), "Xo's Velkaro", program);
        std::vector<velkaro::testing::SmfNote> expected;
        uint64_t now = 0;
        for (int i = 0; i < count; ++i) {
            const int key = std::uniform_int_distribution<int>(-3, 140)(rng);
            const int32_t ms = rng() % 4 == 0 ? specialDurations[rng() % std::size(specialDurations)]
                                              : std::uniform_int_distribution<int32_t>(0, 5000)(rng);
            const uint64_t ticks = static_cast<uint64_t>(DurationTicks(ms));
            if (key == -1) {
                b.AddRest(ms);
            } else {
                b.AddNote(0, key, ms);
                if (key >= 0 && key <= 127) expected.push_back({key, now, now + ticks});
            }
            now += ticks;
        }
        SmfContent c;
        ASSERT_EQ(CheckSmf(b.FinishMidiFile(), c), "") << "round " << round;
        EXPECT_EQ(c.notes, expected) << "round " << round;
        EXPECT_EQ(c.endTick, now) << "round " << round;
        EXPECT_EQ(c.program, program >= 0 && program <= 127 ? program : 0);
        EXPECT_EQ(c.division, 20);
    }
}

}  // namespace
}  // namespace velkaro::smf

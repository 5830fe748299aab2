// Reading Standard MIDI Files into note-list entries: the files the export
// writes come back, the melody rule on small hand-made files, a file written
// by another program (mido), and the files that are refused.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <sstream>

#include "core/CommandError.h"
#include "notes/NoteEntry.h"
#include "smf/MidiExport.h"
#include "smf/MidiImport.h"
#include "tests/files/FilesTestSupport.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;
using Lines = std::vector<std::string>;

MidiMelody Read(const smf::Bytes& bytes) { return ReadMidiMelody(bytes, "song.mid"); }

std::optional<MidiFileRefused> Refusal(const smf::Bytes& bytes) {
    try {
        Read(bytes);
    } catch (const MidiFileRefused& e) {
        return e;
    }
    return std::nullopt;
}

std::string Hex32(size_t v) {
    return ToHex({static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}
// The header chunk and a track chunk, as hex texts.
std::string Header(int format, int tracks, int division) {
    return "4D 54 68 64 00 00 00 06 " + Hex32(format).substr(6) + " " + Hex32(tracks).substr(6) +
           " " + Hex32(division).substr(6);
}
std::string Track(const std::string& events) {
    return " 4D 54 72 6B " + Hex32(Hex(events).size()) + " " + events;
}
smf::Bytes File(int format, int division, const std::vector<std::string>& tracks) {
    std::string hex = Header(format, static_cast<int>(tracks.size()), division);
    for (const std::string& t : tracks) hex += Track(t);
    return Hex(hex);
}

// What an exported entry comes back as: its length in whole ticks of 25 ms.
Lines Floored(const Lines& exported) {
    Lines out;
    for (const std::string& e : exported) {
        const ParsedEntry p = ParseNoteEntry(e);
        out.push_back(MakeNoteEntry(p.note, std::max(p.duration, 0) / 25 * 25));
    }
    return out;
}

// --- The files the export writes ------------------------------------------------

TEST(MidiImport, ExportedListsComeBackWithTheirTempoAndInstrument) {
    // Rests of 25 ms or more, none next to another: each is one gap of the
    // file. Notes of any length, down to none.
    const Lines lists[] = {
        {"60(250)", "-1(250)"},
        {"-1(500)", "60(260)", "62(24)", "-1(30)", "64(1000)", "-1(100)", "127(0)", "0(49)"},
        {"72(3200)", "71(125)", "69(62)", "-1(125)", "67(2147483647)"},
        {},
    };
    for (const Lines& list : lists)
        for (int tempo : {10, 120, 500})
            for (int instrument : {0, 40, 127}) {
                SCOPED_TRACE(CommaText(list) + " at " + std::to_string(tempo) + ", instrument " +
                             std::to_string(instrument));
                const MidiMelody m = Read(BuildMidiExport(list, tempo, instrument));
                EXPECT_EQ(m.entries, Floored(list));
                EXPECT_EQ(m.firstTempo, 60000000u / static_cast<uint32_t>(tempo));
                EXPECT_EQ(SliderTempo(m.firstTempo), tempo);
                if (list.empty()) {
                    EXPECT_EQ(m.track, -1);  // no note: no melody, no channel, no program
                    EXPECT_EQ(m.program, std::nullopt);
                } else {
                    EXPECT_EQ(m.program, instrument);
                }
            }
    EXPECT_EQ(Floored(lists[2]), (Lines{"72(3200)", "71(125)", "69(50)", "-1(125)", "67(2147483625)"}));
}

TEST(MidiImport, EverySliderPositionComesBack) {
    const Lines list = {"-1(250)", "60(250)", "62(125)", "-1(500)", "64(1000)"};
    for (int tempo = 10; tempo <= 500; ++tempo) {
        const MidiMelody m = Read(BuildMidiExport(list, tempo, 5));
        ASSERT_EQ(m.entries, list) << tempo;
        ASSERT_EQ(SliderTempo(m.firstTempo), tempo);
    }
}

TEST(MidiImport, SliderTempoRoundsAndLimits) {
    const std::pair<uint32_t, int32_t> cases[] = {
        {500000, 120},  {857142, 70},  {631579, 95},  {631580, 95}, {1000000, 60},
        {6000000, 10},  {6315790, 10}, {16777215, 10}, {120000, 500}, {117647, 500},
        {1, 500},       {600000, 100}, {461538, 130},  {60000000 / 499, 499},
    };
    for (const auto& [us, bpm] : cases) EXPECT_EQ(SliderTempo(us), bpm) << us;
}

// --- The rule -------------------------------------------------------------------

struct RuleCase {
    const char* name;
    int format, division;
    std::vector<std::string> tracks;  // events in hex
    Lines entries;
    uint32_t firstTempo = 500000;
    std::optional<int32_t> program = std::nullopt;
    int track = 0, channel = 0;
};

const RuleCase kRuleCases[] = {
    {"running status, a note-on of velocity 0 ends its note", 0, 20,
     {"00 90 3C 40 0A 3C 00 00 3E 40 0A 3E 00 00 FF 2F 00"},
     {"60(250)", "62(250)"}},
    {"silence before, between and after the notes is rest", 0, 20,
     {"0A 90 3C 40 0A 80 3C 40 14 90 3E 40 0A 80 3E 40 0A FF 2F 00"},
     {"-1(250)", "60(250)", "-1(500)", "62(250)", "-1(250)"}},
    {"a later note cuts the one that sounds; its end is not heard", 0, 20,
     {"00 90 3C 40 0A 90 3E 40 0A 80 3C 40 0A 80 3E 40 00 FF 2F 00"},
     {"60(250)", "62(500)"}},
    {"an earlier note is not heard again after the later one ends", 0, 20,
     {"00 90 3C 40 0A 90 3E 40 0A 80 3E 40 0A 80 3C 40 00 FF 2F 00"},
     {"60(250)", "62(250)", "-1(250)"}},
    {"of a chord, its last note", 0, 20,
     {"00 90 3C 40 00 40 40 00 43 40 14 80 3C 40 00 80 40 40 00 80 43 40 00 FF 2F 00"},
     {"67(500)"}},
    {"a note that ends where it starts stays", 0, 20,
     {"00 90 3C 40 00 80 3C 40 0A 90 3E 40 0A 80 3E 40 00 FF 2F 00"},
     {"60(0)", "-1(250)", "62(250)"}},
    {"a note never released ends with its track", 0, 20, {"00 90 3C 40 14 FF 2F 00"}, {"60(500)"}},
    {"a track without its end of track ends at its last event", 0, 20,
     {"00 90 3C 40 14 FF 01 00"},
     {"60(500)"}},
    {"SysEx and meta events skipped, running status kept across them", 0, 20,
     {"00 F0 03 7E 7F F7 00 90 3C 40 00 FF 01 02 68 69 0A 3C 00 00 F7 01 00 00 3E 40 0A 3E 00 "
      "00 FF 2F 00 00 90 40 40"},
     {"60(250)", "62(250)"}},
    {"the channel of the track's first note; others are not heard", 0, 20,
     {"00 91 30 40 00 90 3C 40 0A 80 3C 40 00 91 32 40 0A 81 30 40 00 FF 2F 00"},
     {"48(250)", "50(250)"}, 500000, std::nullopt, 0, 1},
    {"a tempo change in the middle of a note", 0, 20,
     {"00 FF 51 03 07 A1 20 00 90 3C 40 0A FF 51 03 0F 42 40 0A 80 3C 40 00 FF 2F 00"},
     {"60(750)"}},
    {"before the first tempo event, 500000 microseconds a beat", 0, 20,
     {"00 90 3C 40 0A FF 51 03 03 D0 90 0A 80 3C 40 00 FF 2F 00"},
     {"60(750)"}, 250000},
    {"of two tempo events at one tick the last", 0, 20,
     {"00 FF 51 03 07 A1 20 00 FF 51 03 0F 42 40 00 90 3C 40 14 80 3C 40 00 FF 2F 00"},
     {"60(500)"}, 1000000},
    {"each entry rounded down once", 0, 3,
     {"00 90 3C 40 01 90 3E 40 02 80 3E 40 00 FF 2F 00"},
     {"60(166)", "62(333)"}},
    {"format 1: the tempo of the first track, the melody of the second", 1, 20,
     {"00 FF 51 03 0F 42 40 00 FF 2F 00", "00 C0 05 00 90 3C 40 14 80 3C 40 00 FF 2F 00"},
     {"60(500)"}, 1000000, 5, 1, 0},
    {"the drums give way to a later track", 1, 20,
     {"00 99 24 40 0A 89 24 40 00 FF 2F 00", "00 90 3C 40 0A 80 3C 40 00 FF 2F 00"},
     {"60(250)"}, 500000, std::nullopt, 1, 0},
    {"the drums when nothing else has notes", 1, 20,
     {"00 C9 01 00 FF 2F 00", "00 99 24 40 0A 89 24 40 00 FF 2F 00", "00 99 26 40 00 FF 2F 00"},
     {"36(250)"}, 500000, 1, 1, 9},
    {"the earliest program change of the melody's channel, in any track", 1, 20,
     {"0A C0 07 00 FF 2F 00", "00 C1 09 00 C0 08 14 C0 0A 00 90 3C 40 0A 80 3C 40 00 FF 2F 00"},
     {"-1(500)", "60(250)"}, 500000, 8, 1, 0},
    {"no note at all: nothing", 0, 20, {"00 C0 05 00 FF 51 03 0F 42 40 00 FF 2F 00"}, {}, 1000000,
     std::nullopt, -1, -1},
};

TEST(MidiImport, MelodyRule) {
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.name);
        const MidiMelody m = Read(File(c.format, c.division, c.tracks));
        EXPECT_EQ(m.entries, c.entries);
        EXPECT_EQ(m.firstTempo, c.firstTempo);
        EXPECT_EQ(m.program, c.program);
        EXPECT_EQ(m.track, c.track);
        EXPECT_EQ(m.channel, c.channel);
    }
}

TEST(MidiImport, ChunksOfOtherKindsAreSkipped) {
    const smf::Bytes f = Hex(Header(0, 1, 20) + " 58 46 49 48 00 00 00 03 01 02 03" +
                             Track("00 90 3C 40 0A 80 3C 40 00 FF 2F 00") + " 00 00");
    EXPECT_EQ(Read(f).entries, Lines{"60(250)"});
}

// Long melodies: as many entries as the text load takes lines, no more.
TEST(MidiImport, TheNumberOfEntriesIsBounded) {
    const auto melody = [](bool leadingRest) {
        // Notes of 10 ticks with gaps of 10, in running status: two entries
        // a note, the last gap up to the end of track.
        std::string track = leadingRest ? "0A 90 3C 40" : "00 90 3C 40";
        for (size_t n = 1; n < kMaxMidiEntries / 2; ++n) track += " 0A 3C 00 0A 3C 40";
        track += " 0A 3C 00 0A FF 2F 00";
        return File(0, 20, {track});
    };
    EXPECT_EQ(Read(melody(false)).entries.size(), kMaxMidiEntries);
    const auto refused = Refusal(melody(true));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->why(), MidiRefusal::TooManyEntries);
    EXPECT_EQ(refused->value(), kMaxMidiEntries);
}

// --- A file from another program ---------------------------------------------------

#ifndef _WIN32  // the writer is Debian's python3-mido
std::string RunPython(const std::string& args, int& status) {
    const std::string command = "/usr/bin/python3 " + args;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (!pipe) {
        status = -1;
        return out;
    }
    char buf[4096];
    for (size_t got; (got = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, got);
    status = pclose(pipe);
    return out;
}

TEST(MidiImport, AFileWrittenByMido) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    QTemporaryDir dir;
    const std::string path = dir.filePath("mido.mid").toStdString();
    int status = 0;
    const std::string out =
        RunPython("'" VELKARO_SOURCE_DIR "/tests/files/midi_import_mido.py' '" + path + "'", status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "mido is not installed";
    ASSERT_EQ(status, 0) << out;

    // The file's tempo map, at 480 ticks a quarter note; the melody is that
    // of track 1, channel 1, by the rule: 62 cut by 64, 65 ended by a
    // velocity of 0, rests for the silence up to the end of track.
    const std::vector<TempoChange> map = {{0, 500000}, {960, 400000}, {2400, 750000}};
    const auto ms = [&](uint64_t from, uint64_t to) {
        uint64_t weighted = 0;  // ticks times microseconds a beat
        for (uint64_t t = from; t < to; ++t) {
            uint32_t us = 500000;
            for (const TempoChange& c : map)
                if (c.tick <= t) us = c.usPerBeat;
            weighted += us;
        }
        return static_cast<int64_t>(weighted * 500 / (uint64_t{500000} * 480));
    };
    const struct {
        int note;
        uint64_t from, to;
    } spans[] = {{60, 0, 480},     {62, 480, 960},    {64, 960, 1440}, {-1, 1440, 1680},
                 {65, 1680, 2160}, {67, 2160, 2880}, {-1, 2880, 3000}};
    Lines expected;
    for (const auto& s : spans) expected.push_back(MakeNoteEntry(s.note, ms(s.from, s.to)));
    ASSERT_EQ(expected, (Lines{"60(500)", "62(500)", "64(400)", "-1(200)", "65(400)", "67(950)",
                               "-1(187)"}));

    const MidiMelody m = LoadMidiMelody(QString::fromStdString(path));
    EXPECT_EQ(m.entries, expected);
    EXPECT_EQ(m.tempoMap, map);
    EXPECT_EQ(m.firstTempo, 500000u);
    EXPECT_EQ(SliderTempo(m.firstTempo), 120);
    EXPECT_EQ(m.program, 40);
    EXPECT_EQ(m.track, 1);
    EXPECT_EQ(m.channel, 0);
    EXPECT_EQ(m.division, 480);
    EXPECT_EQ(m.endTick, 3000u);
}

// Sample files of installed Debian packages, where there are any: read
// without refusal, into entries that the parse rule reads back.
TEST(MidiImport, SampleFilesOfInstalledPackages) {
    FILE* pipe = popen("dpkg -S '*.mid' '*.midi' '*.MID' 2>/dev/null", "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    for (size_t got; (got = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, got);
    pclose(pipe);
    std::istringstream lines(out);
    int read = 0;
    for (std::string line; std::getline(lines, line) && read < 20;) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const QString path = QString::fromStdString(line.substr(colon + 2));
        if (!QFile::exists(path)) continue;
        SCOPED_TRACE(path.toStdString());
        const MidiMelody m = LoadMidiMelody(path);
        for (const std::string& e : m.entries) {
            const ParsedEntry p = ParseNoteEntry(e);
            EXPECT_GE(p.duration, 0);
            EXPECT_TRUE(p.note == -1 || (p.note >= 0 && p.note <= 127)) << e;
        }
        ++read;
    }
    if (read == 0) GTEST_SKIP() << "no installed package holds a MIDI file";
}
#endif

// --- Refused files --------------------------------------------------------------------

struct BadCase {
    const char* name;
    std::string hex;
    MidiRefusal why;
    int track;
    size_t offset;
    uint64_t value = 0;
};

// The header is bytes 0..13, the first track chunk's header 14..21, its
// events from 22 on.
const std::string kHead = Header(0, 1, 20);

const BadCase kBadCases[] = {
    {"empty", "", MidiRefusal::NotMidi, 0, 0},
    {"only the id", "4D 54 68 64", MidiRefusal::NotMidi, 0, 0},
    {"a RIFF file", "52 49 46 46 00 00 00 06 00 00 00 01 00 14", MidiRefusal::NotMidi, 0, 0},
    {"a header cut short", "4D 54 68 64 00 00 00 06 00 00", MidiRefusal::ChunkPastEnd, 0, 4, 6},
    {"a header of four bytes", "4D 54 68 64 00 00 00 04 00 00 00 01", MidiRefusal::ShortHeader, 0, 4, 4},
    {"format 2", Header(2, 1, 96), MidiRefusal::Format2, 0, 8, 2},
    {"format 3", Header(3, 1, 96), MidiRefusal::UnknownFormat, 0, 8, 3},
    {"SMPTE time", Header(1, 1, 0xE728), MidiRefusal::SmpteDivision, 0, 12, 0xE728},
    {"no ticks", Header(0, 1, 0), MidiRefusal::ZeroDivision, 0, 12},
    {"fewer tracks than the header says", Header(1, 2, 20) + Track("00 FF 2F 00"),
     MidiRefusal::MissingTracks, 0, 26, 2},
    {"a track chunk that runs past the file", kHead + " 4D 54 72 6B 00 00 00 10 00 FF 2F 00",
     MidiRefusal::ChunkPastEnd, 1, 18, 16},
    {"a track chunk of 4 GB", kHead + " 4D 54 72 6B FF FF FF FF 00 FF 2F 00",
     MidiRefusal::ChunkPastEnd, 1, 18, 0xFFFFFFFF},
    {"a delta of five bytes", kHead + Track("80 80 80 80 00 90 3C 40"), MidiRefusal::LongNumber, 1, 22},
    {"a meta length of five bytes", kHead + Track("00 FF 01 80 80 80 80 00"),
     MidiRefusal::LongNumber, 1, 25},
    {"a velocity of 128", kHead + Track("00 90 3C 80 00 FF 2F 00"), MidiRefusal::BadDataByte, 1, 25, 0x80},
    {"a status where a key belongs", kHead + Track("00 90 90 3E 40"), MidiRefusal::BadDataByte, 1, 24, 0x90},
    {"a program of 200", kHead + Track("00 C0 C8"), MidiRefusal::BadDataByte, 1, 24, 0xC8},
    {"running status with none running", kHead + Track("00 3C 40"), MidiRefusal::NoStatus, 1, 23},
    {"running status after meta events only", kHead + Track("00 FF 01 00 00 3C 40"),
     MidiRefusal::NoStatus, 1, 27},
    {"a system common message", kHead + Track("00 F2 00 00"), MidiRefusal::BadStatus, 1, 23, 0xF2},
    {"a real-time message", kHead + Track("00 F8"), MidiRefusal::BadStatus, 1, 23, 0xF8},
    {"a note-on cut short", kHead + Track("00 90 3C"), MidiRefusal::CutShort, 1, 25},
    {"a delta with no event", kHead + Track("00 90 3C 40 0A"), MidiRefusal::CutShort, 1, 27},
    {"a delta cut short", kHead + Track("00 90 3C 40 81"), MidiRefusal::CutShort, 1, 27},
    {"a meta event longer than its track", kHead + Track("00 FF 01 05 41 42"),
     MidiRefusal::CutShort, 1, 26},
    {"a SysEx longer than its track", kHead + Track("00 F0 7F 01 02"), MidiRefusal::CutShort, 1, 25},
    {"a tempo of two bytes", kHead + Track("00 FF 51 02 07 A1 00 FF 2F 00"), MidiRefusal::BadTempo, 1, 26},
    {"a tempo of zero", kHead + Track("00 FF 51 03 00 00 00 00 FF 2F 00"), MidiRefusal::BadTempo, 1, 26},
    {"a fault in a track after the melody's",
     Header(1, 2, 20) + Track("00 90 3C 40 0A 80 3C 40 00 FF 2F 00") + Track("00 90 3C FF"),
     MidiRefusal::BadDataByte, 2, 45, 0xFF},
    {"a note longer than an entry holds",
     Header(0, 1, 1) + Track("00 90 3C 40 FF FF FF 7F 80 3C 40 00 FF 2F 00"),
     MidiRefusal::EntryTooLong, 0, 0},
    {"a rest longer than an entry holds",
     Header(0, 1, 1) + Track("00 90 3C 40 00 80 3C 40 FF FF FF 7F FF 2F 00"),
     MidiRefusal::EntryTooLong, 0, 0},
};

TEST(MidiImport, MalformedFilesAreRefused) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.name);
        const auto refused = Refusal(Hex(c.hex));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->why(), c.why);
        EXPECT_EQ(refused->file(), "song.mid");
        EXPECT_EQ(refused->track(), c.track);
        EXPECT_EQ(refused->offset(), c.offset);
        EXPECT_EQ(refused->value(), c.value);
        EXPECT_NE(std::string(refused->what()).find("song.mid"), std::string::npos);
    }
}

TEST(MidiImport, EveryTruncatedFileIsRefused) {
    const smf::Bytes files[] = {
        BuildMidiExport({"-1(250)", "60(250)", "62(3200)", "-1(500)"}, 90, 40),
        File(1, 480, {"00 FF 51 03 07 A1 20 00 FF 2F 00", "00 C0 05 00 90 3C 40 83 60 3C 00 00 FF 2F 00"}),
    };
    for (const smf::Bytes& whole : files) {
        ASSERT_FALSE(Refusal(whole));
        for (size_t n = 0; n < whole.size(); ++n) {
            // A copy of exactly that length, so a read past it is caught.
            const smf::Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
            EXPECT_TRUE(Refusal(cut)) << n << " of " << whole.size() << " bytes";
        }
    }
}

TEST(LoadMidiMelody, ReadsTheFileAndRefusesWhatTheTextLoadRefuses) {
    QTemporaryDir dir;
    const QString song = dir.filePath("song.mid");
    {
        const smf::Bytes bytes = BuildMidiExport({"60(250)", "-1(250)", "62(500)"}, 200, 7);
        WriteAll(song, std::string(bytes.begin(), bytes.end()));
    }
    const MidiMelody m = LoadMidiMelody(song);
    EXPECT_EQ(m.entries, (Lines{"60(250)", "-1(250)", "62(500)"}));
    EXPECT_EQ(SliderTempo(m.firstTempo), 200);
    EXPECT_EQ(m.program, 7);

    for (const QString& missing : {dir.filePath("missing.mid"), dir.path(), QString()}) {
        EXPECT_EQ(Failure([&] { LoadMidiMelody(missing); }), CommandError::CannotOpen(missing.toStdString()));
    }

    // A file above 32 MB, refused before it is read (it is sparse here).
    const QString large = dir.filePath("large.mid");
    WriteAll(large, std::string(reinterpret_cast<const char*>(BuildMidiExport({}, 120, 0).data()), 52));
    {
        QFile f(large);
        ASSERT_TRUE(f.resize(static_cast<qint64>(kMaxMidiFileBytes) + 1));
    }
    try {
        LoadMidiMelody(large);
        ADD_FAILURE() << "a file above the bound was read";
    } catch (const MidiFileRefused& e) {
        EXPECT_EQ(e.why(), MidiRefusal::TooLarge);
        EXPECT_EQ(e.file(), large.toStdString());
        EXPECT_EQ(e.value(), kMaxMidiFileBytes);
    }
    // At the bound exactly it is read (and is a MIDI file with trailing bytes).
    {
        QFile f(large);
        ASSERT_TRUE(f.resize(static_cast<qint64>(kMaxMidiFileBytes)));
    }
    EXPECT_TRUE(LoadMidiMelody(large).entries.empty());
}

}  // namespace
}  // namespace velkaro

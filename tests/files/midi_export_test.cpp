#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

#include "core/CommandError.h"
#include "notes/NoteEntry.h"
#include "notes/Playback.h"
#include "core/FileIO.h"
#include "smf/MidiExport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/SmfCheck.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;

const char kExample[] =
    "4D 54 68 64 00 00 00 06 00 00 00 01 00 14 "
    "4D 54 72 6B 00 00 00 26 "
    "00 FF 51 03 07 A1 20 "
    "00 FF 02 0C 58 6F 27 73 20 56 65 6C 6B 61 72 6F "
    "00 C0 00 "
    "00 90 3C 7F "
    "0A 80 3C 7F "
    "0A FF 2F 00";

std::string TrackEvents(const smf::Bytes& file) {
    // After the header, tempo, the 12-byte signature and the program change.
    return ToHex(smf::Bytes(file.begin() + 48, file.end()));
}

TEST(BuildMidiExport, TheExampleList) {
    EXPECT_EQ(ToHex(BuildMidiExport({"60(250)", "-1(250)"}, 120, 0)), kExample);
}

TEST(BuildMidiExport, EmptyList) {
    const smf::Bytes f = BuildMidiExport({}, 120, 0);
    EXPECT_EQ(ToHex(f),
              "4D 54 68 64 00 00 00 06 00 00 00 01 00 14 4D 54 72 6B 00 00 00 1E "
              "00 FF 51 03 07 A1 20 00 FF 02 0C 58 6F 27 73 20 56 65 6C 6B 61 72 6F "
              "00 C0 00 00 FF 2F 00");
}

TEST(BuildMidiExport, Events) {
    const struct {
        std::vector<std::string> list;
        const char* events;
    } cases[] = {
        {{"-1(1000)"}, "28 FF 2F 00"},
        {{"-1(1000)", "62(20)"}, "28 90 3E 7F 00 80 3E 7F 00 FF 2F 00"},
        // Numbers outside 0..127 are silence, not their low 8 bits.
        {{"300(250)", "60(250)"}, "0A 90 3C 7F 0A 80 3C 7F 00 FF 2F 00"},
        {{"128(250)", "131(250)", "-7(250)"}, "1E FF 2F 00"},
        // A list that ends with rests ends after them.
        {{"60(250)", "-1(250)", "-1(500)"}, "00 90 3C 7F 0A 80 3C 7F 1E FF 2F 00"},
        // Negative durations take no time; leading blanks and hex as the parse rule allows.
        {{"60(-250)", " $3C(250]"}, "00 90 3C 7F 00 80 3C 7F 00 90 3C 7F 0A 80 3C 7F 00 FF 2F 00"},
        {{"127(3200)", "0(214748)"}, "00 90 7F 7F 81 00 80 7F 7F 00 90 00 7F C3 0D 80 00 7F 00 FF 2F 00"},
        {{"60(2147483647)"}, "00 90 3C 7F A8 FA F0 51 80 3C 7F 00 FF 2F 00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackEvents(BuildMidiExport(c.list, 120, 0)), c.events) << CommaText(c.list);
}

TEST(BuildMidiExport, ProgramAndTempo) {
    const struct {
        int32_t tempo, instrument;
        const char* tempoBytes;
        const char* program;
    } cases[] = {
        {120, 0, "07 A1 20", "00 C0 00"},  {10, 127, "5B 8D 80", "00 C0 7F"},
        {500, 5, "01 D4 C0", "00 C0 05"},  {200, -1, "04 93 E0", "00 C0 00"},
        {120, 128, "07 A1 20", "00 C0 00"},
    };
    for (const auto& c : cases) {
        const smf::Bytes f = BuildMidiExport({"60(250)"}, c.tempo, c.instrument);
        EXPECT_EQ(ToHex(smf::Bytes(f.begin() + 26, f.begin() + 29)), c.tempoBytes) << c.tempo;
        EXPECT_EQ(ToHex(smf::Bytes(f.begin() + 45, f.begin() + 48)), c.program) << c.instrument;
        // The slider changes the tempo, never the ticks.
        EXPECT_EQ(TrackEvents(f), "00 90 3C 7F 0A 80 3C 7F 00 FF 2F 00") << c.tempo;
    }
}

TEST(BuildMidiExport, SameListSameBytes) {
    const std::vector<std::string> list = {"60(250)", "-1(125)", "64(500)", "67(62)"};
    EXPECT_EQ(BuildMidiExport(list, 90, 40), BuildMidiExport(list, 90, 40));
}

TEST(BuildMidiExport, BadEntryThrowsTheConversionError) {
    const struct {
        std::vector<std::string> list;
        const char* badText;
    } cases[] = {
        {{"60(250)", "60(2x0)"}, "2x0"},
        {{"60 (250)"}, "60 "},
        {{"60(250)", ""}, ""},
        {{"abc", "60(250)"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Failure([&] { BuildMidiExport(c.list, 120, 0); }), CommandError::NotAnInteger(c.badText))
            << CommaText(c.list);
    }
}

TEST(ExportMidiFile, WritesTheBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("song.mid");
    EXPECT_EQ(ExportMidiFile({"60(250)", "-1(250)"}, 120, 0, path), WriteResult::Ok);
    const std::string written = ReadAll(path);
    EXPECT_EQ(ToHex(smf::Bytes(written.begin(), written.end())), kExample);
    // Over an existing file.
    EXPECT_EQ(ExportMidiFile({}, 120, 0, path), WriteResult::Ok);
    EXPECT_EQ(ReadAll(path).size(), 52u);
    EXPECT_EQ(Entries(dir.path()), QStringList{"song.mid"});
}

TEST(ExportMidiFile, BadEntryWritesNothing) {
    QTemporaryDir dir;
    const QString fresh = dir.filePath("fresh.mid");
    const QString old = dir.filePath("old.mid");
    WriteAll(old, "old");
    EXPECT_THROW(ExportMidiFile({"60(250)", "x"}, 120, 0, fresh), CommandError);
    EXPECT_THROW(ExportMidiFile({"60(250)", "x"}, 120, 0, old), CommandError);
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(ReadAll(old), "old");
}

TEST(ExportMidiFile, PathThatCannotBeOpened) {
    QTemporaryDir dir;
    WriteAll(dir.filePath("plain"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    for (const QString& path : {dir.filePath("missing/song.mid"), dir.filePath("plain/song.mid"),
                                dir.filePath("folder"), QString()}) {
        EXPECT_EQ(SaveMidiFile(path, BuildMidiExport({"60(250)"}, 120, 0)), WriteResult::CannotCreate);
    }
    EXPECT_EQ(Entries(dir.path()), (QStringList{"folder", "plain"}));
    EXPECT_EQ(ReadAll(dir.filePath("plain")), "x");
}

TEST(ExportMidiFile, FailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("song.mid");
    WriteAll(path, "old content");
    std::vector<std::string> list(5000, "60(250)");
    WriteResult written = WriteResult::Ok;
    {
        WritesFail fails(path, 4096);  // the file needs about 40 KB
        written = ExportMidiFile(list, 120, 0, path);
    }
    EXPECT_EQ(written, WriteResult::WriteFailed);
    EXPECT_EQ(ReadAll(path), "old content");
    EXPECT_EQ(Entries(dir.path()), QStringList{"song.mid"});
}

#ifndef _WIN32  // device nodes
// Devices are written in place, never replaced by a renamed file.
TEST(WriteFileSafely, DevicesAreWrittenInPlace) {
    QTemporaryDir dir;
    const QString null = dir.filePath("null"), full = dir.filePath("full");
    if (mknod(null.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(full.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make device nodes here";
    EXPECT_EQ(WriteFileSafely(null, "bytes"), WriteResult::Ok);
    EXPECT_EQ(WriteFileSafely(full, "bytes"), WriteResult::WriteFailed);
    for (const QString& device : {null, full}) {
        struct stat st {};
        ASSERT_EQ(stat(device.toLocal8Bit().constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device.toStdString();
    }
    EXPECT_EQ(Entries(dir.path()), (QStringList{"full", "null"}));
}

#endif

TEST(ChangeFileExt, Table) {
    const struct {
        const char* name;
        const char16_t* ext;
        const char* result;
    } cases[] = {
        {"", u".mid", ".mid"},
        {"", u".txt", ".txt"},
        {"song", u".mid", "song.mid"},
        {"song.txt", u".mid", "song.mid"},
        {"/home/u/song.mid", u".txt", "/home/u/song.txt"},
        {"/home/u/song.tar.gz", u".txt", "/home/u/song.tar.txt"},
        {"/home/a.b/song", u".txt", "/home/a.b/song.txt"},
        {"/home/a.b/", u".mid", "/home/a.b/.mid"},
        {"/home/u/.hidden", u".mid", "/home/u/.mid"},
        {"song.", u".txt", "song.txt"},
        {"/home/u/Песня.txt", u".mid", "/home/u/Песня.mid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeFileExt(QString::fromUtf8(c.name), c.ext).toStdString(), c.result) << c.name;
}

#ifndef _WIN32  // the reader is Debian's python3-mido
// The files read back by another program (mido, strict about data bytes):
// the same notes at the same ticks as the list, timed as the playback times
// them, with the tempo of the slider.
TEST(ExportMidiFile, ReadBackByMido) {
    const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0) GTEST_SKIP() << "no " << python;
    QTemporaryDir dir;
    std::mt19937 rng(7);
    std::string expected, files;
    for (int n = 0; n < 12; ++n) {
        std::vector<std::string> list;
        const int tempo = n == 0 ? 120 : std::uniform_int_distribution<int>(10, 500)(rng);
        const int instrument = std::uniform_int_distribution<int>(-1, 127)(rng);
        if (n == 0) list = {"60(250)", "-1(250)"};
        const int count = n == 0 ? 0 : std::uniform_int_distribution<int>(0, 80)(rng);
        for (int i = 0; i < count; ++i) {
            const int note = std::uniform_int_distribution<int>(-2, 135)(rng);
            const int ms = rng() % 10 == 0 ? INT32_MAX : std::uniform_int_distribution<int>(-10, 4000)(rng);
            list.push_back(MakeNoteEntry(note, ms));
        }
        const QString path = dir.filePath(QString("f%1.mid").arg(n));
        ASSERT_EQ(ExportMidiFile(list, tempo, instrument, path), WriteResult::Ok);
        files += " '" + path.toStdString() + "'";

        expected += "file " + path.toStdString() + "\ndivision 20\ntempo " +
                    std::to_string(60000000 / tempo) + "\nprogram " +
                    std::to_string(instrument < 0 ? 0 : instrument) + "\n";
        int64_t now = 0;
        for (const std::string& e : list) {
            const ParsedEntry p = ParseNoteEntry(e);
            const int64_t ticks = DurationTicks(p.duration);
            if (p.note >= 0 && p.note <= 127)
                expected += "note " + std::to_string(p.note) + " " + std::to_string(now) + " " +
                            std::to_string(now + ticks) + "\n";
            now += ticks;
        }
        expected += "end " + std::to_string(now) + "\n";
    }
    const std::string command =
        std::string(python) + " '" VELKARO_SOURCE_DIR "/tests/files/smf_read.py'" + files;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    for (size_t got; (got = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, got);
    const int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "mido is not installed";
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, expected);
}
#endif

}  // namespace
}  // namespace velkaro

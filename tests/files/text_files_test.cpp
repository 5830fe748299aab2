/*
 * Checks that note text turns into a list of lines and back without losing a byte, first in memory
 * and then through real files. The in-memory half feeds bytes to NoteTextReader, whole or in
 * pieces, and compares the lines with one shared table of cases. The file half works in a
 * temporary folder: it saves with SaveNoteFile, loads with LoadNoteFile and compares the raw bytes
 * on disk. Failed saves must also leave the old contents and the folder listing as they were,
 * which is why many tests end by listing the folder.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <random>

#include "core/CommandError.h"
#include "notes/NoteEntry.h"
#include "notes/TextFiles.h"
#include "tests/files/FilesTestSupport.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;
using Lines = std::vector<std::string>;

// A break ends a line rather than separating two, so text after the last break makes a line only
// if it isn't empty: "a\r\n" is one line, "a\r\nb" two. In "a\r\r\nb" the first CR ends "a" and
// the CR LF after it ends an empty line. Cases holding a zero byte give their length, because a
// plain literal would stop at that byte.
const struct LineCase {
    std::string bytes;
    Lines lines;
} kLineCases[] = {
    {"", {}},
    {"60(250)\r\n-1(125)\r\n", {"60(250)", "-1(125)"}},
    {"60(250)\n-1(125)\n", {"60(250)", "-1(125)"}},
    {"60(250)\r-1(125)\r", {"60(250)", "-1(125)"}},
    {"60(250)\r\n-1(125)", {"60(250)", "-1(125)"}},
    {"60(250)\r\n\r\n", {"60(250)", ""}},
    {"60(250)\n\n", {"60(250)", ""}},
    {"a\r\n\r\nb", {"a", "", "b"}},
    {"\r\n", {""}},
    {"\n", {""}},
    {"\r", {""}},
    {"\n\r", {"", ""}},      // LF CR is two breaks
    {"a\n\rb", {"a", "", "b"}},
    {"a\r\r\nb", {"a", "", "b"}},
    {"a\r\n\nb", {"a", "", "b"}},
    {"\r\n\r\n\r\n", {"", "", ""}},
    // A zero byte ends the text.
    {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
    {std::string("a\r\n\0b", 5), {"a"}},
    {std::string("a\r\0", 3), {"a"}},
    {std::string("\0a", 2), {}},
    {std::string("a\r\n\r\0", 5), {"a", ""}},
    // Kept as they are: blanks, tabs, odd bytes.
    {" 60(250) \t\r\n\x01\x7F\xFF\r\n", {" 60(250) \t", "\x01\x7F\xFF"}},
};

TEST(NoteTextReader, LineRules) {
    for (const LineCase& c : kLineCases) EXPECT_EQ(SplitNoteText(c.bytes), c.lines) << c.bytes;
}

// The same lines whatever pieces the bytes arrive in (a CR LF may be split
// between two reads).
TEST(NoteTextReader, AnyPieces) {
    for (const LineCase& c : kLineCases) {
        for (size_t cut1 = 0; cut1 <= c.bytes.size(); ++cut1) {
            // Starting at cut1 also tries an empty middle piece. For "\r\n" with both cuts at 1,
            // an empty Feed comes between CR and LF, and the pair must still count as one break.
            for (size_t cut2 = cut1; cut2 <= c.bytes.size(); ++cut2) {
                NoteTextReader reader;
                reader.Feed(std::string_view(c.bytes).substr(0, cut1));
                reader.Feed(std::string_view(c.bytes).substr(cut1, cut2 - cut1));
                reader.Feed(std::string_view(c.bytes).substr(cut2));
                EXPECT_EQ(reader.Finish(), c.lines) << c.bytes << " cut at " << cut1 << ", " << cut2;
            }
        }
    }
}

TEST(NoteTextReader, CountsTheTextUpToTheZeroByte) {
    NoteTextReader reader;
    EXPECT_EQ(reader.Feed("ab\r"), 3u);
    EXPECT_FALSE(reader.Ended());
    // This LF completes the CR of the previous piece, so it adds no line but is counted: LF, c and
    // d make 3. The zero byte itself isn't counted.
    EXPECT_EQ(reader.Feed(std::string_view("\ncd\0ef", 6)), 3u);
    EXPECT_TRUE(reader.Ended());
    EXPECT_EQ(reader.Feed("more"), 0u);
    EXPECT_EQ(reader.Finish(), (Lines{"ab", "cd"}));
}

// The bound leaves out the break: "abcd" just fits in 4. The length carries over between pieces,
// so "ab" and "cde" make 5, which is reported before any break arrives.
TEST(NoteTextReader, BoundsTheLine) {
    NoteTextReader reader(4);
    reader.Feed("abcd\r\n");
    EXPECT_FALSE(reader.LineTooLong());
    reader.Feed("ab");
    reader.Feed("cde");
    EXPECT_TRUE(reader.LineTooLong());
}

// An empty list and a list of one empty entry give different texts, so reading can tell them
// apart. The size of 18 is two entries of 7 bytes, each with a 2-byte break.
TEST(NoteFileText, EveryLineEndsWithCrLf) {
    EXPECT_EQ(NoteFileText({}), "");
    EXPECT_EQ(NoteFileText({"60(250)", "-1(125)"}), "60(250)\r\n-1(125)\r\n");
    EXPECT_EQ(NoteFileText({"60(250)", "-1(125)"}).size(), 18u);
    EXPECT_EQ(NoteFileText({""}), "\r\n");
    EXPECT_EQ(NoteFileText({"", ""}), "\r\n\r\n");
}

struct TextFileFixture : ::testing::Test {
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(name); }
};

TEST_F(TextFileFixture, SaveAndLoad) {
    const Lines lists[] = {
        {},
        {"60(250)", "-1(125)"},
        {""},
        {"60(250)", "", "", "62(500)"},
        {" 60(250)", "Привет(250)", "ноты \"в\" кавычках, с запятой"},
    };
    for (const Lines& list : lists) {
        // One path serves all the lists, so every save after the first replaces a file. The list
        // of one empty entry must leave just 2 bytes of the 18 before it.
        const QString path = Path("notes.txt");
        ASSERT_EQ(SaveNoteFile(path, list), WriteResult::Ok);
        EXPECT_EQ(ReadAll(path), NoteFileText(list));
        EXPECT_EQ(LoadNoteFile(path), list) << CommaText(list);
    }
    EXPECT_EQ(Entries(dir.path()), QStringList{"notes.txt"});
}

// Any bytes but zero, CR and LF: loading a file and saving it again gives the
// same bytes.
TEST_F(TextFileFixture, BytesInBytesOut) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(42);
    for (int round = 0; round < 50; ++round) {
        std::string bytes;
        const int lines = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int i = 0; i < lines; ++i) {
            const int length = std::uniform_int_distribution<int>(0, 30)(rng);
            for (int k = 0; k < length; ++k) {
                char c;
                // A zero byte would end the text early, and a lone CR or LF would come back as CR
                // LF, so these are drawn again.
                do c = static_cast<char>(rng() & 0xFF);
                while (c == 0 || c == '\r' || c == '\n');
                bytes += c;
            }
            bytes += "\r\n";
        }
        const QString in = Path("in.txt"), out = Path("out.txt");
        WriteAll(in, bytes);
        ASSERT_EQ(SaveNoteFile(out, LoadNoteFile(in)), WriteResult::Ok);
        ASSERT_EQ(ReadAll(out), bytes) << "round " << round;
    }
}

TEST_F(TextFileFixture, CyrillicKept) {
    const std::string utf8 = "Ля(250)\r\nСоль диез(125)\r\n";
    WriteAll(Path("ru.txt"), utf8);
    const Lines lines = LoadNoteFile(Path("ru.txt"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(QString::fromStdString(lines[0]), QString::fromUtf8("Ля(250)"));
    EXPECT_EQ(lines[1], "Соль диез(125)");
    ASSERT_EQ(SaveNoteFile(Path("ru2.txt"), lines), WriteResult::Ok);
    EXPECT_EQ(ReadAll(Path("ru2.txt")), utf8);
}

TEST_F(TextFileFixture, LoadFailures) {
    const QString missing = Path("нет такого.txt");
    EXPECT_EQ(Failure([&] { LoadNoteFile(missing); }), CommandError::CannotOpen(missing.toStdString()));
    EXPECT_EQ(Failure([&] { LoadNoteFile(dir.path()); }),
              CommandError::CannotOpen(dir.path().toStdString()));
    EXPECT_EQ(Failure([&] { LoadNoteFile(QString()); }), CommandError::CannotOpen(""));
    // Opens, but reading it fails (EIO at address 0).
    if (QFileInfo::exists("/proc/self/mem")) {
        EXPECT_EQ(Failure([&] { LoadNoteFile("/proc/self/mem"); }), CommandError::ReadFailed());
    }
}

TEST_F(TextFileFixture, SaveFailuresLeaveEverythingAsItWas) {
    WriteAll(Path("plain"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // The parent folder is missing, the parent is a regular file, or the target is itself a
    // folder. The listing afterwards shows that no missing parent was created.
    for (const QString& path : {Path("missing/notes.txt"), Path("plain/notes.txt"), Path("folder")}) {
        EXPECT_EQ(SaveNoteFile(path, {"60(250)"}), WriteResult::CannotCreate);
    }
    EXPECT_EQ(Entries(dir.path()), (QStringList{"folder", "plain"}));
    EXPECT_EQ(ReadAll(Path("plain")), "x");
    EXPECT_TRUE(Entries(Path("folder")).isEmpty());
}

// A write that fails part-way (a full disk; on Windows, a file another
// program holds open): the old file is kept whole and no temporary file is
// left behind.
TEST_F(TextFileFixture, AFailedWriteKeepsTheOldFile) {
    const QString path = Path("notes.txt");
    WriteAll(path, "60(250)\r\n");
    // Each entry takes 10 bytes with its break, 200000 in all, far more than the 8192 given below.
    const Lines big(20000, "-1(1000)");
    WriteResult written = WriteResult::Ok;
    {
        // The inner scope ends the forced failure before the checks read the folder.
        WritesFail fails(path, 8192);
        written = SaveNoteFile(path, big);
    }
    EXPECT_EQ(written, WriteResult::WriteFailed);
    EXPECT_EQ(ReadAll(path), "60(250)\r\n");
    EXPECT_EQ(Entries(dir.path()), QStringList{"notes.txt"});
}

#ifndef _WIN32  // an ordinary user by fork and setuid
// A file its user may not write (checked as an ordinary user: root may write
// anything).
TEST_F(TextFileFixture, ReadOnlyFileIsNotReplaced) {
    const QString path = Path("notes.txt");
    WriteAll(path, "60(250)\r\n");
    // The folder is open to everyone, so a refusal can come only from the file's own permissions.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    // The user is changed in a child, so the test process keeps its own rights.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it. _exit
        // skips destructors and exit handlers, so the child can't remove the folder the parent
        // still checks.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        _exit(SaveNoteFile(path, {"62(500)"}) == WriteResult::CannotCreate ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(path), "60(250)\r\n");
    EXPECT_EQ(Entries(dir.path()), QStringList{"notes.txt"});
}

#endif

// Files that are no note lists are refused before they fill the memory.
TEST_F(TextFileFixture, Bounds) {
    const QString path = Path("big.txt");
    const std::string longLine(kMaxNoteLineBytes + 1, '7');
    WriteAll(path, "60(250)\r\n" + longLine + "\r\n");
    EXPECT_EQ(Failure([&] { LoadNoteFile(path); }), CommandError::LineTooLong(path.toStdString(), 65536));
    // The longest line allowed.
    WriteAll(path, std::string(kMaxNoteLineBytes, '7'));
    // The last line needs no break to be accepted at full length.
    EXPECT_EQ(LoadNoteFile(path).at(0).size(), kMaxNoteLineBytes);

    // Too much text, in lines of a thousand bytes (shorter lines reach the
    // bound on their number first).
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string block = [] {
            std::string b;
            while (b.size() < (1u << 20)) b += std::string(998, '7') + "\r\n";
            return b;
        }();
        // A block is 1049 lines of 1000 bytes, so with a limit of 32 << 20 the loop stops after 32
        // blocks, at 33568000 bytes.
        while (static_cast<size_t>(f.size()) <= kMaxNoteFileBytes)
            f.write(block.data(), static_cast<qint64>(block.size()));
    }
    EXPECT_EQ(Failure([&] { LoadNoteFile(path); }),
              CommandError::FileTooLarge(path.toStdString(), size_t{32} << 20));
    // What follows a zero byte is no text, however much of it there is.
    {
        QFile f(path);
        // ReadWrite keeps the contents, where WriteOnly would empty the file. Only the first 10
        // bytes change, so the file stays over the limit while its text ends after one line.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(std::string("60(250)\r\n\0", 10).data(), 10);
    }
    EXPECT_EQ(LoadNoteFile(path), Lines{"60(250)"});
}

}  // namespace
}  // namespace velkaro

// The recovery file of unsaved notes: its bytes, what is refused, and the
// keeper that writes it while the program runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <QProcess>
#include <functional>

#include "core/Clock.h"
#include "core/CommandError.h"
#include "notes/NoteList.h"
#include "notes/TextFiles.h"
#include "notes/UnsavedNotes.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/Wait.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;
using Lines = std::vector<std::string>;

// --- The bytes -------------------------------------------------------------

TEST(RecoveryFileText, HeaderThenTheEntriesAsInANoteFile) {
    EXPECT_EQ(RecoveryFileText({"60(250)", "-1(125)"}),
              "Velkaro unsaved notes 1 18 76123754b9ce423c\r\n60(250)\r\n-1(125)\r\n");
    // Any bytes an entry may hold come back as they were.
    const Lines odd = {"", " 60(250)", "\xff\xfe(1)", "Ноты(5)", std::string(kMaxNoteLineBytes, 'x'),
                       "61(2147483647)"};
    EXPECT_EQ(ParseRecoveryFile(RecoveryFileText(odd), "f"), odd);
    EXPECT_EQ(ParseRecoveryFile(RecoveryFileText({}), "f"), Lines{});
}

TEST(RecoveryFileText, DamagedOrTooLargeFilesAreRefusedWithTheirName) {
    const std::string good = RecoveryFileText({"60(250)", "62(125)"});
    std::string altered = good;
    altered[altered.size() - 5] = '3';
    using enum RecoveryRefusal;
    const struct Case {
        const char* what;
        std::string bytes;
        RecoveryRefusal why;
        size_t limit;
    } cases[] = {
        {"empty", "", NotRecoveryFile, 0},
        {"a note file", "60(250)\r\n", NotRecoveryFile, 0},
        {"cut short", good.substr(0, good.size() - 1), Altered, 0},
        {"one more line", good + "64(1)\r\n", Altered, 0},
        {"altered", altered, Altered, 0},
        {"a line too long", RecoveryFileText({std::string(kMaxNoteLineBytes + 1, 'x')}), LineTooLong,
         65536},
        {"too large", RecoveryFileText({std::string(kMaxNoteFileBytes + 1, '\n')}), TooLarge,
         size_t{32} << 20},
        // A zero byte, even under a matching header.
        {"a zero byte", RecoveryFileText({std::string("60(2\0\x30)", 7)}), ZeroByte, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Failure([&] { ParseRecoveryFile(c.bytes, "/x/unsaved-1.txt"); }),
                  CommandError::RecoveryRefused("/x/unsaved-1.txt", c.why, c.limit));
    }
}

// --- The keeper --------------------------------------------------------------

struct KeeperFixture : ::testing::Test {
    QTemporaryDir dir;
    SteadyClock clock;
    NoteList list;  // the melody whose unsaved entries are kept
    QString folder() const { return dir.filePath(QStringLiteral("unsaved")); }
    std::unique_ptr<UnsavedNotes> Keeper() {
        auto k = std::make_unique<UnsavedNotes>(folder(), clock);
        k->Attach(&list);
        return k;
    }
    static void Spin(int ms) {
        QElapsedTimer t;
        t.start();
        SpinUntil([&] { return t.hasExpired(ms); });
    }
};

TEST_F(KeeperFixture, FollowsTheListAtMostOnceASecondAndKeepsItsBytes) {
    auto keeper = Keeper();
    EXPECT_FALSE(keeper->HasEarlier());
    EXPECT_FALSE(QFileInfo::exists(keeper->file()));
    // Recording: a note every 20 ms for 1.5 s.
    QElapsedTimer t;
    t.start();
    int notes = 0;
    while (!t.hasExpired(1500)) {
        list.Append(std::to_string(48 + notes % 36) + "(" + std::to_string(notes) + ")");
        ++notes;
        Spin(20);
    }
    EXPECT_GE(notes, 40);
    EXPECT_LE(keeper->operations(), 2);  // at once, then a second later
    EXPECT_TRUE(SpinUntil([&] { return keeper->operations() == 3; }));
    EXPECT_EQ(ReadAll(keeper->file()), RecoveryFileText(list.All()));
    EXPECT_FALSE(keeper->failed());
    // Only the file and its lock are in the folder: no temporary left over.
    EXPECT_EQ(Entries(folder()).size(), 2);
}

TEST_F(KeeperFixture, ASavedOrEmptyListLeavesNoFile) {
    auto keeper = Keeper();
    list.SetAll({"60(250)", "\xff(1)"});
    keeper->Flush();
    ASSERT_EQ(ReadAll(keeper->file()), RecoveryFileText(list.All()));
    keeper->Saved(list.All());  // F10, F9 or F11
    keeper->Flush();
    EXPECT_FALSE(QFileInfo::exists(keeper->file()));
    list.Append("62(5)");  // unsaved again
    keeper->Flush();
    EXPECT_EQ(ReadAll(keeper->file()), RecoveryFileText(list.All()));
    list.SetAll({});  // F6
    keeper->Flush();
    EXPECT_FALSE(QFileInfo::exists(keeper->file()));
}

TEST_F(KeeperFixture, ALaterRunFindsWhatAnEndedRunLeftAndTakesItOver) {
    list.SetAll({"60(250)", "-1(125)", "62(500)"});
    const Lines melody = list.All();
    QString left;
    {
        auto first = Keeper();
        first->Changed();
        first->Flush();
        left = first->file();
        // While the first run goes on, a second one does not offer its file.
        auto beside = std::make_unique<UnsavedNotes>(folder(), clock);
        EXPECT_FALSE(beside->HasEarlier());
    }  // the first run ends with the entries unsaved
    ASSERT_TRUE(QFileInfo::exists(left));

    list.SetAll({});
    auto next = Keeper();
    ASSERT_TRUE(next->HasEarlier());
    EXPECT_EQ(next->earlier().front(), QFileInfo(left).absoluteFilePath());
    EXPECT_EQ(next->LoadEarlier(), melody);
    list.SetAll(melody);  // the window puts them in the list
    next->EarlierRestored();
    EXPECT_FALSE(next->HasEarlier());
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_EQ(ReadAll(next->file()), RecoveryFileText(melody));
}

TEST_F(KeeperFixture, ARunThatWasKilledLeavesAFileThatIsOffered) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString file = QDir(folder()).filePath(QStringLiteral("unsaved-20260101-000000-000-1.txt"));
    WriteAll(file, RecoveryFileText({"60(250)"}));
    // Its lock names a process that is gone: this program, started to list
    // no tests, and ended.
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {"--gtest_list_tests", "--gtest_filter=-*"});
    ASSERT_TRUE(process.waitForStarted());
    const qint64 gone = process.processId();
    ASSERT_TRUE(process.waitForFinished());
    // The host as a lock names it (Windows: the computer's name).
#ifdef _WIN32
    const QString host = qEnvironmentVariable("COMPUTERNAME");
#else
    const QString host = QSysInfo::machineHostName();
#endif
    WriteAll(QDir(folder()).filePath(QStringLiteral("unsaved-20260101-000000-000-1.lock")),
             std::to_string(gone) + "\nvelkaro\n" + host.toStdString() + "\n");
    auto keeper = Keeper();
    ASSERT_TRUE(keeper->HasEarlier());
    EXPECT_EQ(keeper->LoadEarlier(), Lines{"60(250)"});
}

TEST_F(KeeperFixture, ADamagedEarlierFileIsRefusedAndLeftInPlace) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString file = QDir(folder()).filePath(QStringLiteral("unsaved-20260101-000000-000-1.txt"));
    const std::string bytes = RecoveryFileText({"60(250)", "62(250)"}).substr(0, 50);
    WriteAll(file, bytes);
    auto keeper = Keeper();
    ASSERT_TRUE(keeper->HasEarlier());
    EXPECT_EQ(Failure([&] { keeper->LoadEarlier(); }),
              CommandError::RecoveryRefused(file.toStdString(), RecoveryRefusal::Altered));
    EXPECT_EQ(ReadAll(file), bytes);
    EXPECT_TRUE(keeper->HasEarlier());
}

TEST_F(KeeperFixture, AFolderThatCannotBeWrittenIsReportedOnceAndChangesNothingElse) {
    // A regular file where the folder should be.
    WriteAll(folder(), "not a folder");
    // Standard error into a file for the while.
    fflush(stderr);
    const int saved = dup(2);
    const QString errFile = dir.filePath(QStringLiteral("stderr"));
    FILE* err = fopen(errFile.toLocal8Bit().constData(), "w");
    ASSERT_NE(err, nullptr);
    dup2(fileno(err), 2);
    {
        auto keeper = Keeper();
        for (int i = 0; i < 3; ++i) {
            list.Append("60(1)");
            keeper->Flush();
        }
        EXPECT_TRUE(keeper->failed());
        EXPECT_FALSE(keeper->HasEarlier());
    }
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(err);
    const std::string text = ReadAll(errFile);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("velkaro: unsaved notes are not kept in"), std::string::npos) << text;
    EXPECT_EQ(ReadAll(folder()), "not a folder");
}

}  // namespace
}  // namespace velkaro

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

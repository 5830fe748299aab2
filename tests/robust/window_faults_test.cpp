// The window under faults: saves that cannot be made (a full device, a
// folder that vanished, a read-only file), note files far too big, and the
// window closed while a melody or a demo tune plays. The error is shown, what
// was there is kept, memory stays bounded and the window stays usable; a
// close ends the application at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/Texts.h"
#include "core/CommandError.h"
#include "midi/ShortMessage.h"
#include "notes/TextFiles.h"
#include "smf/MidiExport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemorySlack = 3;  // the sanitizer's own bookkeeping
#else
constexpr long kMemorySlack = 1;
#endif

// Kilobytes from /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// How far the resident memory rose above its level before fn, at its peak.
long PeakGrowthKb(const std::function<void()>& fn) {
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // restart the peak (VmHWM) from the present size
    }
    const long before = StatusKb("VmRSS");
    fn();
    return StatusKb("VmHWM") - before;
}

struct Window : FormFixture {
    QTemporaryDir dir;

    Window() { make(); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    std::vector<std::string> List() const { return form->notes().All(); }
    // A command that asks for a file, answered with path.
    void Run(QAction* command, const QString& path) {
        dialogs.answer = path;
        prompts.shown.clear();
        command->trigger();
    }
    // The window still works: a save of the list to a good file gives its
    // bytes, and a click on an entry shows its numbers.
    void ExpectUsable() {
        const QString good = Path("good.txt");
        Run(ui->txt1, good);
        EXPECT_TRUE(prompts.shown.empty());
        EXPECT_EQ(ReadAll(good), NoteFileText(List()));
        if (RowCount(ui->rmbNotes) > 0) {
            SetCurrentRow(ui->rmbNotes, 0);
            // The click plays the entry: let the clock move meanwhile.
            QTimer time;
            time.setInterval(1);
            QObject::connect(&time, &QTimer::timeout, [this] { clock.AdvanceMs(25); });
            time.start();
            form->rmbNotesClick();
            EXPECT_EQ(ui->nte->text().toStdString() + "(" + ui->lng->text().toStdString() + ")",
                      List().front());
        }
    }
};

const std::vector<std::string> kList = {"60(250)", "-1(125)", "62(500)"};

// --- Saves that cannot be made ----------------------------------------------------

TEST(WindowSaveFaults, FullDeviceAndVanishedFolder) {
    struct Case {
        const char* name;
        bool midi;
        bool fullDevice;  // else a folder that vanished after the dialog
    } cases[] = {
        {"note file onto a full device", false, true},
        {"MIDI file onto a full device", true, true},
        {"note file into a vanished folder", false, false},
        {"MIDI file into a vanished folder", true, false},
    };
    const bool haveFullDevice = QFileInfo("/dev/full").isWritable();  // not on Windows
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fullDevice && !haveFullDevice) continue;
        Window w;
        w.form->notes().SetAll(kList);
        QString target = "/dev/full";
        if (!c.fullDevice) {
            ASSERT_TRUE(QDir().mkpath(w.Path("songs")));
            target = w.Path("songs/song.txt");
            ASSERT_TRUE(QDir(w.Path("songs")).removeRecursively());
        }
        w.Run(c.midi ? w.ui->N13 : w.ui->txt1, target);
        ASSERT_EQ(w.prompts.shown.size(), 1u);
        const auto& box = w.prompts.shown[0];
        if (c.midi) {
            EXPECT_EQ(box.title, U("Ошибка записи в файл"));
            EXPECT_EQ(box.icon, Prompts::Icon::Critical);
            EXPECT_TRUE(box.text.contains(target)) << box.text.toStdString();
        } else {
            EXPECT_EQ(box.title, "Velkaro");
            EXPECT_EQ(box.icon, Prompts::Icon::Critical);
            EXPECT_EQ(box.text, c.fullDevice ? "Stream write error." : "Cannot create file " + target + ".");
        }
        EXPECT_EQ(w.List(), kList);
        EXPECT_FALSE(QDir(w.Path("songs")).exists());  // nothing made the folder again
        w.ExpectUsable();
    }
}

// A file its user may not write. The test is run as an ordinary user (root
// may write anything): see tests/robust.cmake.
TEST(WindowSaveFaults, ReadOnlyFileIsKept) {
#ifndef _WIN32
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file; this test runs as an ordinary user";
#endif
    for (bool midi : {false, true}) {
        SCOPED_TRACE(midi ? "MIDI file" : "note file");
        Window w;
        w.form->notes().SetAll(kList);
        const QString target = w.Path(midi ? "song.mid" : "song.txt");
        WriteAll(target, "old bytes");
        ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                      QFileDevice::ReadOther));
        w.Run(midi ? w.ui->N13 : w.ui->txt1, target);
        ASSERT_EQ(w.prompts.shown.size(), 1u);
        const auto& box = w.prompts.shown[0];
        EXPECT_EQ(box.icon, Prompts::Icon::Critical);
        if (midi)
            EXPECT_EQ(box.text, U("Невозможно открыть файл ") + target +
                                    U("\nВозможно, он защищен от записи или занят другим приложением."));
        else
            EXPECT_EQ(box.text, "Cannot create file " + target + ".");
        EXPECT_EQ(ReadAll(target), "old bytes");
        EXPECT_EQ(Entries(w.dir.path()), QStringList{target.section('/', -1)});
        w.ExpectUsable();
    }
}

// --- Note files far too big ------------------------------------------------------------

// Writes count copies of line, in blocks of about a megabyte.
void WriteLines(const QString& path, const std::string& line, size_t count) {
    const size_t perBlock = std::max<size_t>(1, (size_t{1} << 20) / line.size());
    std::string block;
    for (size_t i = 0; i < perBlock; ++i) block += line;
    std::ofstream out(path.toStdString(), std::ios::binary);
    for (size_t done = 0; done < count; done += perBlock)
        out.write(block.data(),
                  static_cast<std::streamsize>(line.size() * std::min(perBlock, count - done)));
}

TEST(WindowBigFiles, AMillionLinesLoadAndTheWindowStaysUsable) {
    Window w;
    const QString path = w.Path("million.txt");
    WriteLines(path, "60(250)\r\n", 1'000'000);
    QElapsedTimer took;
    took.start();
    const long growth = PeakGrowthKb([&] { w.Run(w.ui->txt2, path); });
    std::printf("a million lines (%lld bytes): loaded in %lld ms, peak memory growth %ld kB\n",
                static_cast<long long>(QFile(path).size()), took.elapsed(), growth);
    EXPECT_TRUE(w.prompts.shown.empty());
    ASSERT_EQ(RowCount(w.ui->rmbNotes), 1'000'000);
    EXPECT_EQ(w.form->notes().At(999'999), "60(250)");
    EXPECT_LT(growth, 700 * 1024 * kMemorySlack);
    QTest::qWait(50);  // paints and dispatches with the long list
    w.ui->rmbNotes->scrollToBottom();
    w.ExpectUsable();
}

TEST(WindowBigFiles, RefusedFilesKeepTheListAndTakeLittleMemory) {
    struct Case {
        const char* name;
        std::string line;
        size_t count;
        std::string message;  // %1: the file name
    } cases[] = {
        {"100 MB without a line break", std::string(1 << 20, '7'), 100,
         "Файл %1 не загружен: в нём есть строка длиннее 65536 байт, а это не запись ноты."},
        {"more than 32 MB of long lines", std::string(1000, '7') + "\r\n", 40'000,
         "Файл %1 не загружен: он больше 32 МБ, а файл нот так велик не бывает."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.form->notes().SetAll(kList);
        const QString path = w.Path("big.txt");
        WriteLines(path, c.line, c.count);
        const long growth = PeakGrowthKb([&] { w.Run(w.ui->txt2, path); });
        std::printf("%s (%lld bytes): peak memory growth %ld kB\n", c.name,
                    static_cast<long long>(QFile(path).size()), growth);
        QFile::remove(path);
        ASSERT_EQ(w.prompts.shown.size(), 1u);
        EXPECT_EQ(w.prompts.shown[0].text, U(c.message.c_str()).arg(path));
        EXPECT_EQ(w.List(), kList);
        EXPECT_LT(growth, 120 * 1024 * kMemorySlack);
        w.ExpectUsable();
    }
}

// Lines that are almost nothing: the count of lines is bounded too, so the
// list cannot outgrow the memory.
TEST(WindowBigFiles, MillionsOfEmptyLinesAreRefused) {
    Window w;
    w.form->notes().SetAll(kList);
    const QString path = w.Path("empty-lines.txt");
    WriteLines(path, "\n", 30'000'000);
    const long growth = PeakGrowthKb([&] { w.Run(w.ui->txt2, path); });
    std::printf("30 million empty lines: peak memory growth %ld kB\n", growth);
    QFile::remove(path);
    ASSERT_EQ(w.prompts.shown.size(), 1u);
    EXPECT_EQ(w.prompts.shown[0].text,
              U("Файл %1 не загружен: в нём больше 1048576 строк, а столько нот в список не входит.")
                  .arg(path));
    EXPECT_EQ(w.List(), kList);
    EXPECT_LT(growth, 700 * 1024 * kMemorySlack);
}

// The bound on the number of lines, exactly: a last line without its break
// counts as well.
TEST(NoteFileBounds, LineCount) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    WriteLines(path, "1\n", kMaxNoteLines);
    EXPECT_EQ(LoadNoteFile(path).size(), kMaxNoteLines);
    {
        std::ofstream(path.toStdString(), std::ios::binary | std::ios::app) << "2";
    }
    try {
        LoadNoteFile(path);
        ADD_FAILURE() << "loaded";
    } catch (const CommandError& e) {
        EXPECT_EQ(CommandErrorText(e), QString::fromUtf8("Файл ") + path +
                                           QString::fromUtf8(" не загружен: в нём больше 1048576 "
                                                             "строк, а столько нот в список не входит"));
    }
}

// --- Closing while it plays ------------------------------------------------------------

// The clock of these windows never moves: a melody or tune could never end
// by itself, so only the close can end it.
TEST(WindowClose, WhilePlayingEndsTheApplication) {
    struct Case {
        const char* name;
        std::function<void(Window&)> play;
        bool exitItem;  // else the window's close button
    } cases[] = {
        {"melody, close button", [](Window& w) { w.ui->N9->trigger(); }, false},
        {"melody, exit item", [](Window& w) { w.ui->N9->trigger(); }, true},
        {"entry clicked, close button", [](Window& w) {
             SetCurrentRow(w.ui->rmbNotes, 1);
             w.form->rmbNotesClick();
         }, false},
        {"demo tune 1, exit item", [](Window& w) { w.ui->N6->trigger(); }, true},
        {"demo tune 3, close button", [](Window& w) { w.ui->N8->trigger(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.form->notes().SetAll(std::vector<std::string>(20, "62(1000)"));
        ASSERT_TRUE(w.showAndStartLoop());
        w.midi.clear();

        bool started = false, returned = false, watchdog = false;
        QTimer::singleShot(0, w.form.get(), [&] {
            started = true;
            c.play(w);
            returned = true;
        });
        // Once the first note sounds, close.
        QTimer closer;
        closer.setInterval(1);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (w.midi.sent.empty()) return;
            closer.stop();
            if (c.exitItem)
                w.ui->N2->trigger();
            else
                w.form->close();
        });
        closer.start();
        QTimer guard;  // ends a hang instead of the test run
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            watchdog = true;
            QCoreApplication::exit(1);
        });
        guard.start(60'000);
        const int code = QCoreApplication::exec();
        ASSERT_FALSE(watchdog) << "the application did not end";
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(started && returned);
        EXPECT_FALSE(w.instrument->run().Running());
        EXPECT_FALSE(w.instrument->waiter().PlaybackBusy());
        EXPECT_FALSE(w.form->isVisible());
        // The device was closed with nothing left sounding on it.
        EXPECT_FALSE(w.instrument->output().hasPort());
        std::set<int> sounding;
        for (const SentWord& s : w.midi.sent) {
            if ((s.word & 0xF0) != kNoteOn) continue;
            const int note = (s.word >> 8) & 0x7F;
            if ((s.word >> 16) & 0x7F)
                sounding.insert(note);
            else
                sounding.erase(note);
        }
        EXPECT_TRUE(sounding.empty());
        EXPECT_EQ(w.midi.log.back(), "close 0");
    }
}

}  // namespace
}  // namespace velkaro::testing

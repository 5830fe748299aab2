// The file commands through the window: the MIDI export (F9, N13, mid1) with
// the file-tempo slider, and the text note files (F10 and F11, txt1..txt4),
// writing and reading real files in a temporary folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "app/SimpleCombo.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/Text.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {


std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

const char kWriteErrorCaption[] = "Ошибка записи в файл";

// The exported list 60(250), -1(250): the rest is the delta of the end of
// track. Tempo and program are filled in.
std::string ExampleFile(const std::string& tempo, const std::string& program) {
    return "4D 54 68 64 00 00 00 06 00 00 00 01 00 14 "
           "4D 54 72 6B 00 00 00 26 "
           "00 FF 51 03 " + tempo + " "
           "00 FF 02 0C 58 6F 27 73 20 56 65 6C 6B 61 72 6F "
           "00 C0 " + program + " "
           "00 90 3C 7F "
           "0A 80 3C 7F "
           "0A FF 2F 00";
}

// The window over the fakes, with a folder for its files.
struct FilesFixture : FormFixture {
    QTemporaryDir dir;

    FilesFixture() { make(); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    void SetList(const std::vector<std::string>& entries) { form->notes().SetAll(entries); }
    std::vector<std::string> List() const { return form->notes().All(); }
    // The next dialog confirms this name (nothing: it is cancelled).
    void Answer(const std::optional<QString>& name) { dialogs.answer = name; }
    const FakeFileDialogs::Asked& LastAsked() const { return dialogs.asked.back(); }
    void SetRecording(bool on) {
        if (instrument->recorder().RecordingOn() != on) ui->N4->trigger();
        ASSERT_EQ(ui->N4->isChecked(), on);
    }
};

// --- MIDI export ------------------------------------------------------------------

TEST(FilesWindowMidiExport, InvertsTheRecordSwitchAndAsksTheSaveDialog) {
    for (const char* item : {"N13", "mid1"})
        for (bool recording : {false, true})
            for (bool confirm : {false, true}) {
                SCOPED_TRACE(std::string(item) + (recording ? " recording" : " not recording") +
                             (confirm ? " confirmed" : " cancelled"));
                FilesFixture f;  // a window whose save dialog was never used
                f.SetList({"60(250)"});
                f.SetRecording(recording);
                f.Answer(confirm ? std::optional(f.Path("song.mid")) : std::nullopt);

                f.form->findChild<QAction*>(item)->trigger();

                EXPECT_EQ(f.instrument->recorder().RecordingOn(), !recording);
                EXPECT_EQ(f.ui->N4->isChecked(), !recording);
                ASSERT_EQ(f.dialogs.asked.size(), 1u);
                const FakeFileDialogs::Asked& a = f.LastAsked();
                EXPECT_TRUE(a.save);
                EXPECT_EQ(a.request.title, U("Сохранить ноты"));
                EXPECT_EQ(a.request.filter, U("MIDI-файлы(*.mid)"));
                EXPECT_EQ(a.request.defaultSuffix, "mid");
                EXPECT_EQ(a.request.fileName, ".mid");  // the first use
                EXPECT_EQ(Entries(f.dir.path()), confirm ? QStringList{"song.mid"} : QStringList{});
                EXPECT_EQ(f.List(), std::vector<std::string>{"60(250)"});
                EXPECT_TRUE(f.prompts.shown.empty());
                EXPECT_TRUE(f.prompts.shown.empty());
            }
}

TEST(FilesWindowMidiExport, FileBytesFollowTheSliderAndTheInstrument) {
    FilesFixture f;
    f.SetList({"60(250)", "-1(250)"});
    const struct {
        int instrument, slider;
        const char* tempo;
        const char* program;
    } cases[] = {
        {0, 120, "07 A1 20", "00"},   // the 60-byte example
        {127, 120, "07 A1 20", "7F"},
        {-1, 120, "07 A1 20", "00"},  // no instrument selected
        {5, 200, "04 93 E0", "05"},
        {0, 10, "5B 8D 80", "00"},
        {0, 500, "01 D4 C0", "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.instrument) + " at " + std::to_string(c.slider));
        f.ui->Instruments->setItemIndex(c.instrument);
        ASSERT_EQ(f.ui->Instruments->itemIndex(), c.instrument);
        f.ui->TrackBar2->setValue(c.slider);
        const QString file = f.Path(QStringLiteral("t%1-%2.mid").arg(c.slider).arg(c.instrument));
        f.Answer(file);
        f.ui->N13->trigger();
        const std::string bytes = ReadAll(file);
        EXPECT_EQ(bytes.size(), 60u);
        EXPECT_EQ(ToHex(Bytes(bytes)), ExampleFile(c.tempo, c.program));
    }
    EXPECT_TRUE(f.prompts.shown.empty());
}

TEST(FilesWindowMidiExport, SameListSameSettingsSameBytesAlsoAfterAFailedExport) {
    FilesFixture f;
    f.SetList({"60(250)", "-1(250)", "62(3200)"});
    f.Answer(f.Path("a.mid"));
    f.ui->N13->trigger();
    f.SetList({"60(250)", "bad"});
    f.ui->N13->trigger();  // fails at the second entry
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    f.SetList({"60(250)", "-1(250)", "62(3200)"});
    f.Answer(f.Path("b.mid"));
    f.ui->N13->trigger();
    const std::string a = ReadAll(f.Path("a.mid"));
    EXPECT_EQ(a.size(), 69u);  // 52, then 8 for the note, none for the rest, 9 for the long note
    EXPECT_EQ(a, ReadAll(f.Path("b.mid")));
}

TEST(FilesWindowTempoSlider, SetsTheHintFileTempoAndTheExportedTempo) {
    FilesFixture f;
    EXPECT_EQ(f.ui->TrackBar2->toolTip(), U("Файл будет записан с темпом 120"));
    EXPECT_EQ(f.instrument->player().FileTempo(), 120);

    f.ui->TrackBar2->setValue(200);
    EXPECT_EQ(f.ui->TrackBar2->toolTip(), U("Файл будет записан с темпом 200"));
    EXPECT_EQ(f.instrument->player().FileTempo(), 200);

    // The keys move it too, one step at a time.
    f.ui->TrackBar2->setFocus();
    QTest::keyClick(f.ui->TrackBar2, Qt::Key_Right);
    EXPECT_EQ(f.ui->TrackBar2->toolTip(), U("Файл будет записан с темпом 201"));
    EXPECT_EQ(f.instrument->player().FileTempo(), 201);
    QTest::keyClick(f.ui->TrackBar2, Qt::Key_Left);
    EXPECT_EQ(f.instrument->player().FileTempo(), 200);

    f.SetList({"60(250)", "-1(250)"});
    f.Answer(f.Path("t.mid"));
    f.ui->mid1->trigger();
    EXPECT_EQ(ToHex(Bytes(ReadAll(f.Path("t.mid")))), ExampleFile("04 93 E0", "00"));
}

// Moves the fake clock on by 1 ms at every turn of the event loop (so the
// waits of a playback end) and notes the time of every MIDI word sent.
class ClockDriver {
public:
    explicit ClockDriver(FormFixture& f) : f_(f) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(0);
    }
    struct Stamp {
        int64_t ms;
        uint32_t word;
    };
    std::vector<Stamp> stamps;
    int64_t NowMs() const { return f_.clock.now / 1000000; }

private:
    void Tick() {
        while (stamps.size() < f_.midi.sent.size())
            stamps.push_back({NowMs(), f_.midi.sent[stamps.size()].word});
        f_.clock.AdvanceMs(1);
    }
    FormFixture& f_;
    QTimer timer_;
};

TEST(FilesWindowTempoSlider, PlaybackFollowsFileTempo) {
    const struct {
        int slider;
        int64_t noteMs, totalMs;
    } cases[] = {{120, 250, 500}, {200, 150, 300}, {60, 500, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        FilesFixture f;
        f.SetList({"60(250)", "-1(250)"});
        f.ui->TrackBar2->setValue(c.slider);
        f.midi.clear();
        ClockDriver driver(f);
        const int64_t start = driver.NowMs();
        f.ui->N9->trigger();
        const int64_t end = driver.NowMs();
        QCoreApplication::processEvents();  // stamps the last word
        ASSERT_EQ(driver.stamps.size(), 2u);
        EXPECT_EQ(driver.stamps[0].word, 0x7F3C90u);
        EXPECT_EQ(driver.stamps[1].word, 0x3C90u);
        // The fake clock moves in steps of 1 ms, and a wait sees its end at
        // the next step or the one after.
        const int64_t note = driver.stamps[1].ms - driver.stamps[0].ms;
        EXPECT_GE(note, c.noteMs);
        EXPECT_LE(note, c.noteMs + 4);
        EXPECT_GE(end - start, c.totalMs);
        EXPECT_LE(end - start, c.totalMs + 4);
    }
}

TEST(FilesWindowMidiExport, TheOfferedNameFollowsTheLastSaveOfEitherKind) {
    FilesFixture f;
    f.SetList({"60(250)"});
    ASSERT_TRUE(QDir().mkpath(f.Path("a.b")));
    // Each step: the command, the name it is offered, the name confirmed.
    const struct {
        QAction* command;
        QString offered;
        std::optional<QString> confirmed;
    } steps[] = {
        {f.ui->N13, ".mid", std::nullopt},
        {f.ui->txt1, ".txt", f.Path("x.txt")},
        {f.ui->N13, f.Path("x.mid"), f.Path("y.mid")},
        {f.ui->txt3, f.Path("y.txt"), std::nullopt},
        {f.ui->mid1, f.Path("y.mid"), f.Path("a.b/song")},
        {f.ui->N13, f.Path("a.b/song.mid"), f.Path("a.b/song.old.mid")},
        {f.ui->txt1, f.Path("a.b/song.old.txt"), std::nullopt},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.command->objectName().toStdString() + " offered " + s.offered.toStdString());
        f.Answer(s.confirmed);
        s.command->trigger();
        EXPECT_EQ(f.LastAsked().request.fileName, s.offered);
    }
    EXPECT_TRUE(QFileInfo::exists(f.Path("x.txt")));
    EXPECT_TRUE(QFileInfo::exists(f.Path("y.mid")));
    EXPECT_TRUE(QFileInfo::exists(f.Path("a.b/song")));
    EXPECT_TRUE(f.prompts.shown.empty());
    // The load dialog keeps a name of its own.
    f.Answer(std::nullopt);
    f.ui->txt2->trigger();
    EXPECT_EQ(f.LastAsked().request.fileName, "");
}

TEST(FilesWindowMidiExport, AnEntryThatDoesNotConvertEndsTheExportBeforeAnyFile) {
    const struct {
        std::vector<std::string> list;
        const char* message;
    } cases[] = {
        {{"60(250)", "60(25x)", "62(250)"}, "'25x' is not a valid integer value."},
        {{"60(250)", "xyz"}, "'' is not a valid integer value."},
        {{"do(250)"}, "'do' is not a valid integer value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        for (bool existing : {false, true}) {
            FilesFixture f;
            f.SetList(c.list);
            if (existing) WriteAll(f.Path("song.mid"), "old bytes");
            f.Answer(f.Path("song.mid"));
            f.ui->N13->trigger();
            ASSERT_EQ(f.prompts.shown.size(), 1u);
            EXPECT_EQ(f.prompts.shown[0].title, "Velkaro");
            EXPECT_EQ(f.prompts.shown[0].text, U(c.message));
            EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
            EXPECT_EQ(Entries(f.dir.path()), existing ? QStringList{"song.mid"} : QStringList{});
            if (existing) {
                EXPECT_EQ(ReadAll(f.Path("song.mid")), "old bytes");
            }
            EXPECT_TRUE(f.instrument->recorder().RecordingOn());  // inverted before the dialog
        }
    }
}

TEST(FilesWindowMidiExport, AFileThatCannotBeOpenedShowsTheWriteErrorBox) {
    FilesFixture f;
    f.SetList({"60(250)"});
    ASSERT_TRUE(QDir().mkpath(f.Path("folder")));
    WriteAll(f.Path("plain"), "plain");
    const QString targets[] = {
        f.Path("missing/song.mid"),  // a folder that is not there
        f.Path("plain/song.mid"),    // a file where a folder should be
        f.Path("folder"),            // a folder
        QString(),                   // no name at all
    };
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        f.prompts.shown.clear();
        f.Answer(target);
        f.ui->N13->trigger();
        ASSERT_EQ(f.prompts.shown.size(), 1u);
        EXPECT_FALSE(f.prompts.shown[0].question);
        EXPECT_EQ(f.prompts.shown[0].title, U(kWriteErrorCaption));
        EXPECT_EQ(f.prompts.shown[0].text,
                  U("Невозможно открыть файл ") + target +
                      U("\nВозможно, он защищен от записи или занят другим приложением."));
        EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
        EXPECT_EQ(Entries(f.dir.path()), (QStringList{"folder", "plain"}));
        EXPECT_TRUE(Entries(f.Path("folder")).isEmpty());
        EXPECT_EQ(ReadAll(f.Path("plain")), "plain");
    }
}

TEST(FilesWindowMidiExport, AWriteThatFailsIsReportedAndKeepsTheOldFile) {
    FilesFixture f;
    f.SetList({"60(250)", "-1(250)"});
    WriteAll(f.Path("song.mid"), "old");
    f.Answer(f.Path("song.mid"));
    {
        WritesFail full(f.Path("song.mid"), 20);  // the file is 60 bytes
        f.ui->N13->trigger();
    }
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].title, U(kWriteErrorCaption));
    EXPECT_TRUE(f.prompts.shown[0].text.contains(f.Path("song.mid")));
    EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
    EXPECT_EQ(ReadAll(f.Path("song.mid")), "old");
    EXPECT_EQ(Entries(f.dir.path()), QStringList{"song.mid"});  // no partial file left

    // With room again the same command writes the whole file.
    f.ui->N13->trigger();
    EXPECT_EQ(ToHex(Bytes(ReadAll(f.Path("song.mid")))), ExampleFile("07 A1 20", "00"));
}

// --- Text note files ------------------------------------------------------------------

TEST(FilesWindowTextSave, WritesCrLfLinesAndSwitchesRecordingOffOnly) {
    const struct {
        std::vector<std::string> list;
        std::string bytes;
    } cases[] = {
        {{"60(250)", "-1(125)"}, "60(250)\r\n-1(125)\r\n"},  // 18 bytes
        {{}, ""},
        {{"", " 60(250)", ""}, "\r\n 60(250)\r\n\r\n"},
    };
    const char* items[] = {"txt1", "txt3"};
    for (const auto& c : cases)
        for (const char* item : items) {
            SCOPED_TRACE(std::string(item) + " " + c.bytes);
            FilesFixture f;
            f.SetList(c.list);
            f.SetRecording(true);
            f.form->notes().SetCurrentEntry(1);
            f.Answer(f.Path("notes.txt"));
            f.form->findChild<QAction*>(item)->trigger();

            EXPECT_FALSE(f.instrument->recorder().RecordingOn());
            EXPECT_TRUE(f.ui->N4->isChecked());  // the check mark is left as it was
            ASSERT_EQ(f.dialogs.asked.size(), 1u);
            const FakeFileDialogs::Asked& a = f.LastAsked();
            EXPECT_TRUE(a.save);
            EXPECT_EQ(a.request.title, U("Сохранить ноты"));
            EXPECT_EQ(a.request.filter, U("Текстовые файлы(*.txt)"));
            EXPECT_EQ(a.request.defaultSuffix, "txt");
            EXPECT_EQ(a.request.fileName, ".txt");
            EXPECT_EQ(ReadAll(f.Path("notes.txt")), c.bytes);
            EXPECT_EQ(f.List(), c.list);
            EXPECT_EQ(f.form->notes().CurrentEntry(), 1);
            EXPECT_TRUE(f.prompts.shown.empty());
        }
}

TEST(FilesWindowTextSave, ReplacesAnExistingFileWhole) {
    FilesFixture f;
    WriteAll(f.Path("notes.txt"), std::string(1000, 'x'));
    f.SetList({"60(250)"});
    f.Answer(f.Path("notes.txt"));
    f.ui->txt1->trigger();
    EXPECT_EQ(ReadAll(f.Path("notes.txt")), "60(250)\r\n");
    EXPECT_EQ(Entries(f.dir.path()), QStringList{"notes.txt"});
}

TEST(FilesWindowTextLoad, ReplacesTheListByTheLinesOfTheFile) {
    const struct {
        std::string bytes;
        std::vector<std::string> list;
    } cases[] = {
        {"60(250)\r\n-1(125)\r\n", {"60(250)", "-1(125)"}},
        {"60(250)\n-1(125)\n", {"60(250)", "-1(125)"}},
        {"60(250)\r-1(125)\r", {"60(250)", "-1(125)"}},
        {"60(250)\r\n-1(125)", {"60(250)", "-1(125)"}},     // no break at the end
        {"60(250)\r\n\r\n", {"60(250)", ""}},              // two breaks at the end
        {"60(250)\n\r-1(125)\r\n\n", {"60(250)", "", "-1(125)", ""}},
        {"\r\n", {""}},
        {"", {}},
        {std::string("60(250)\r\n-1(1\0" "25)\r\n62(500)\r\n", 25), {"60(250)", "-1(1"}},
        {std::string("\0" "60(250)\r\n", 10), {}},
        {" 60(250)\r\na b,\"c\"\r\n", {" 60(250)", "a b,\"c\""}},  // lines as they are
    };
    const char* items[] = {"txt2", "txt4"};
    for (const auto& c : cases)
        for (const char* item : items) {
            SCOPED_TRACE(std::string(item) + " " + ToHex(Bytes(c.bytes)));
            FilesFixture f;
            f.SetList({"1(1)", "2(2)", "3(3)", "4(4)", "5(5)", "6(6)"});
            SetCurrentRow(f.ui->rmbNotes, 3);
            f.form->notes().SetCurrentEntry(5);
            f.SetRecording(true);
            WriteAll(f.Path("notes.txt"), c.bytes);
            f.Answer(f.Path("notes.txt"));
            f.form->findChild<QAction*>(item)->trigger();

            EXPECT_EQ(f.List(), c.list);
            EXPECT_EQ(f.form->notes().CurrentEntry(), 5);
            EXPECT_EQ(f.form->notes().Selected(), -1);
            EXPECT_TRUE(!f.ui->rmbNotes->selectionModel()->hasSelection());
            EXPECT_FALSE(f.instrument->recorder().RecordingOn());
            EXPECT_TRUE(f.ui->N4->isChecked());
            ASSERT_EQ(f.dialogs.asked.size(), 1u);
            const FakeFileDialogs::Asked& a = f.LastAsked();
            EXPECT_FALSE(a.save);
            EXPECT_EQ(a.request.title, U("Загрузить ноты"));
            EXPECT_EQ(a.request.filter, U("Текстовые файлы(*.txt)"));
            EXPECT_EQ(a.request.defaultSuffix, "txt");
            EXPECT_EQ(a.request.fileName, "");
            EXPECT_EQ(ReadAll(f.Path("notes.txt")), c.bytes);  // the file is only read
            EXPECT_TRUE(f.prompts.shown.empty());
        }
}

TEST(FilesWindowTextLoad, TheDialogOffersTheFileLoadedLast) {
    FilesFixture f;
    WriteAll(f.Path("a.txt"), "60(250)\r\n");
    f.Answer(f.Path("a.txt"));
    f.ui->txt2->trigger();
    f.Answer(std::nullopt);
    f.ui->txt4->trigger();
    EXPECT_EQ(f.LastAsked().request.fileName, f.Path("a.txt"));
    // The save dialog is not the load dialog.
    f.ui->txt1->trigger();
    EXPECT_EQ(f.LastAsked().request.fileName, ".txt");
}

TEST(FilesWindowTextFiles, BytesInBytesOut) {
    // Every byte value but zero, CR and LF, in lines of varying length, then
    // lines that are no valid UTF-8, and Cyrillic.
    std::string in;
    std::string line;
    for (int b = 1, n = 0; b < 256; ++b) {
        if (b == '\r' || b == '\n') continue;
        line += static_cast<char>(b);
        if (static_cast<int>(line.size()) == 3 + n % 40) {
            in += line + "\r\n";
            line.clear();
            ++n;
        }
    }
    in += line + "\r\n";
    in += "\xC3\r\n\xE2\x82\r\n\xFF\xFE\r\n\xC0\x80(250)\r\n";
    in += "\xD0\xB4\xD0\xBE(250)\r\n";  // "до(250)"
    FilesFixture f;
    WriteAll(f.Path("in.txt"), in);
    f.Answer(f.Path("in.txt"));
    f.ui->txt2->trigger();
    f.Answer(f.Path("out.txt"));
    f.ui->txt1->trigger();
    EXPECT_EQ(ToHex(Bytes(ReadAll(f.Path("out.txt")))), ToHex(Bytes(in)));
    EXPECT_TRUE(f.prompts.shown.empty());

    // Loading what was saved gives the same list again.
    const std::vector<std::string> first = f.List();
    f.Answer(f.Path("out.txt"));
    f.ui->txt2->trigger();
    EXPECT_EQ(f.List(), first);
}

TEST(FilesWindowTextFiles, CyrillicShowsAsCyrillic) {
    FilesFixture f;
    WriteAll(f.Path("ru.txt"), "\xD0\xB4\xD0\xBE(250)\r\n\xD0\xBF\xD0\xB0\xD1\x83\xD0\xB7\xD0\xB0\r\n");
    f.Answer(f.Path("ru.txt"));
    f.ui->txt2->trigger();
    ASSERT_EQ(RowCount(f.ui->rmbNotes), 2);
    EXPECT_EQ(RowText(f.ui->rmbNotes, 0), U("до(250)"));
    EXPECT_EQ(RowText(f.ui->rmbNotes, 1), U("пауза"));
}

TEST(FilesWindowTextLoad, AFileThatCannotBeOpenedIsReportedAndKeepsTheList) {
    FilesFixture f;
    ASSERT_TRUE(QDir().mkpath(f.Path("folder")));
    const QString targets[] = {f.Path("missing.txt"), f.Path("nowhere/notes.txt"), f.Path("folder"),
                               QString()};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        f.prompts.shown.clear();
        f.SetList({"60(250)", "62(250)"});
        SetCurrentRow(f.ui->rmbNotes, 1);
        f.SetRecording(true);
        f.Answer(target);
        f.ui->txt2->trigger();
        ASSERT_EQ(f.prompts.shown.size(), 1u);
        EXPECT_EQ(f.prompts.shown[0].title, "Velkaro");
        // The error report ends a message with a full stop unless it ends in a blank.
        EXPECT_EQ(f.prompts.shown[0].text,
                  target.isEmpty() ? "Cannot open file " : "Cannot open file " + target + ".");
        EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
        EXPECT_EQ(f.List(), (std::vector<std::string>{"60(250)", "62(250)"}));
        EXPECT_EQ(f.form->notes().Selected(), 1);
        EXPECT_FALSE(f.instrument->recorder().RecordingOn());
        EXPECT_EQ(Entries(f.dir.path()), QStringList{"folder"});
    }
}

TEST(FilesWindowTextSave, AFileThatCannotBeCreatedIsReported) {
    FilesFixture f;
    f.SetList({"60(250)"});
    ASSERT_TRUE(QDir().mkpath(f.Path("folder")));
    WriteAll(f.Path("plain"), "plain");
    const QString targets[] = {f.Path("missing/notes.txt"), f.Path("plain/notes.txt"),
                               f.Path("folder")};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        f.prompts.shown.clear();
        f.Answer(target);
        f.ui->txt1->trigger();
        ASSERT_EQ(f.prompts.shown.size(), 1u);
        EXPECT_EQ(f.prompts.shown[0].title, "Velkaro");
        EXPECT_EQ(f.prompts.shown[0].text, "Cannot create file " + target + ".");
        EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
        EXPECT_EQ(Entries(f.dir.path()), (QStringList{"folder", "plain"}));
        EXPECT_TRUE(Entries(f.Path("folder")).isEmpty());
        EXPECT_EQ(ReadAll(f.Path("plain")), "plain");
        EXPECT_EQ(f.List(), std::vector<std::string>{"60(250)"});
    }
}

TEST(FilesWindowTextSave, AWriteThatFailsKeepsTheOldFile) {
    FilesFixture f;
    f.SetList({"60(250)", "-1(125)", "62(500)"});
    WriteAll(f.Path("notes.txt"), "64(250)\r\n");
    f.Answer(f.Path("notes.txt"));
    {
        WritesFail full(f.Path("notes.txt"), 10);  // the list takes 27 bytes
        f.ui->txt1->trigger();
    }
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].title, "Velkaro");
    EXPECT_EQ(f.prompts.shown[0].text, "Stream write error.");
    EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
    EXPECT_EQ(ReadAll(f.Path("notes.txt")), "64(250)\r\n");
    EXPECT_EQ(Entries(f.dir.path()), QStringList{"notes.txt"});  // no partial file left
    EXPECT_FALSE(f.instrument->recorder().RecordingOn());
}

TEST(FilesWindowTextFiles, CancelChangesNothingButRecording) {
    FilesFixture f;
    f.SetList({"60(250)", "62(250)"});
    SetCurrentRow(f.ui->rmbNotes, 1);
    f.form->notes().SetCurrentEntry(1);
    f.Answer(std::nullopt);
    for (QAction* item : {f.ui->txt1, f.ui->txt3, f.ui->txt2, f.ui->txt4}) {
        SCOPED_TRACE(item->objectName().toStdString());
        f.SetRecording(true);
        item->trigger();
        EXPECT_FALSE(f.instrument->recorder().RecordingOn());
        EXPECT_TRUE(f.ui->N4->isChecked());
        EXPECT_EQ(f.List(), (std::vector<std::string>{"60(250)", "62(250)"}));
        EXPECT_EQ(f.form->notes().Selected(), 1);
        EXPECT_EQ(f.form->notes().CurrentEntry(), 1);
        EXPECT_TRUE(Entries(f.dir.path()).isEmpty());
    }
    EXPECT_TRUE(f.prompts.shown.empty());
}

// --- The keys F9, F10 and F11 ----------------------------------------------------------

TEST(FilesWindowKeys, F10SavesF11LoadsF9Exports) {
    FilesFixture f;
    ASSERT_TRUE(f.showActive());
    f.SetList({"60(250)", "-1(250)"});
    QWidget* slider = f.ui->TrackBar1;
    slider->setFocus();

    f.Answer(f.Path("melody.txt"));
    QTest::keyClick(slider, Qt::Key_F10);
    EXPECT_EQ(ReadAll(f.Path("melody.txt")), "60(250)\r\n-1(250)\r\n");

    f.SetList({"1(1)"});
    QTest::keyClick(slider, Qt::Key_F11);
    EXPECT_EQ(f.List(), (std::vector<std::string>{"60(250)", "-1(250)"}));

    f.Answer(f.Path("melody.mid"));
    QTest::keyClick(slider, Qt::Key_F9);
    EXPECT_EQ(f.dialogs.asked.size(), 3u);
    EXPECT_EQ(f.LastAsked().request.fileName, f.Path("melody.mid"));
    EXPECT_EQ(ToHex(Bytes(ReadAll(f.Path("melody.mid")))), ExampleFile("07 A1 20", "00"));
    EXPECT_TRUE(f.instrument->recorder().RecordingOn());  // the export inverted it
    EXPECT_TRUE(f.prompts.shown.empty());
}

}  // namespace
}  // namespace velkaro::testing

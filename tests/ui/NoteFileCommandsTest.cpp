// The file commands without the window: what each does before its dialog,
// the file names the dialogs keep, what becomes the saved state of the
// unsaved-notes keeper, what a MIDI load hands the window, and the failures.
// Real files in a temporary folder; dialogs, boxes and the window are fakes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/NoteFileCommands.h"
#include "app/Texts.h"
#include "core/Clock.h"
#include "notes/NoteList.h"
#include "notes/UnsavedNotes.h"
#include "smf/MidiExport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

using Lines = std::vector<std::string>;
using Log = std::vector<std::string>;

// The expected titles and messages hold Cyrillic, so the literals are decoded as UTF-8; a Latin-1
// conversion would turn each such letter into several wrong characters.
QString U(const char* s) { return QString::fromUtf8(s); }

// The window's side, logging each call in the order made; the dialogs log
// into the same list.
class FakeFilesWindow final : public NoteFileCommands::Window {
public:
    explicit FakeFilesWindow(Log& log) : log_(log) {}
    int32_t tempo = 120;
    int32_t program = 0;
    // Empty until the first RestoreAvailable call, so a test can tell "never told" from "told that
    // there is nothing to restore".
    std::optional<bool> restoreAvailable;

    QWidget* DialogParent() override { return nullptr; }
    void InvertRecordSwitch() override { log_.push_back("invert record switch"); }
    void RecordingOff() override { log_.push_back("recording off"); }
    // The two queries, FileTempo and Program, answer from plain fields and stay out of the log.
    // The expected logs therefore list what a command does to the window, not what it reads from
    // it.
    int32_t FileTempo() override { return tempo; }
    int32_t Program() override { return program; }
    void ShowTempo(int32_t bpm) override { log_.push_back("tempo " + std::to_string(bpm)); }
    void ChooseProgram(int32_t p) override { log_.push_back("program " + std::to_string(p)); }
    // Kept in a field rather than logged, so a notice about restorable notes cannot disturb the
    // exact log comparisons.
    void RestoreAvailable(bool available) override { restoreAvailable = available; }

private:
    Log& log_;
};

class LoggingDialogs final : public FileDialogs {
public:
    explicit LoggingDialogs(Log& log) : log_(log) {}
    std::vector<Request> asked;
    // What the user picks; empty means the dialog was cancelled. It is not used up by a call, so
    // one value answers every dialog until a test changes it.
    std::optional<QString> answer;
    std::optional<QString> Save(QWidget*, const Request& r) override {
        log_.push_back("save dialog");
        asked.push_back(r);
        return answer;
    }
    std::optional<QString> Open(QWidget*, const Request& r) override {
        log_.push_back("open dialog");
        asked.push_back(r);
        return answer;
    }

private:
    Log& log_;
};

// The member order matters: window and dialogs keep references to log, and files is built from
// window, dialogs, prompts and notes, so each is declared after what it refers to. Destruction
// runs the other way, which takes files and keeper down before the list and the folder.
struct FileCommands : ::testing::Test {
    QTemporaryDir dir;
    SteadyClock clock;
    Log log;
    FakeFilesWindow window{log};
    LoggingDialogs dialogs{log};
    FakePrompts prompts;
    NoteList notes;
    UnsavedNotes keeper{dir.filePath(QStringLiteral("unsaved")), clock};
    NoteFileCommands files{window, dialogs, prompts, notes};

    FileCommands() {
        // The error report is reached through a global setting, not through files, so its boxes
        // land in the same prompts.shown as the commands' own. The destructor resets it, because
        // prompts dies with the fixture.
        SetErrorReportPrompts(&prompts);
        keeper.Attach(&notes);
        files.SetUnsaved(&keeper);
    }
    ~FileCommands() override {
        keeper.Attach(nullptr);
        SetErrorReportPrompts(nullptr);
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Whether the keeper holds entries as unsaved (its file is on disk).
    bool Unsaved() {
        // The flush comes before the look at the disk, so the answer reflects the list as it is
        // now and not a write the keeper still has pending.
        keeper.Flush();
        return QFileInfo::exists(keeper.file());
    }
};

using Command = void (NoteFileCommands::*)();

// One command with the two log lines expected of it, in order: what happens to the record switch,
// then which dialog opens.
struct CommandRow {
    const char* name;
    Command run;
    const char* firstStep;
    const char* dialog;
};

// ExportMidi is the odd one out: it inverts the record switch, while the other three turn
// recording off whatever its state.
const CommandRow kCommands[] = {
    {"SaveText", &NoteFileCommands::SaveText, "recording off", "save dialog"},
    {"ExportMidi", &NoteFileCommands::ExportMidi, "invert record switch", "save dialog"},
    {"LoadText", &NoteFileCommands::LoadText, "recording off", "open dialog"},
    {"LoadMidi", &NoteFileCommands::LoadMidi, "recording off", "open dialog"},
};

TEST_F(FileCommands, EachCommandSetsTheRecordSwitchBeforeItsDialogAndACancelEndsItThere) {
    notes.SetAll({"60(250)"});
    ASSERT_TRUE(Unsaved());
    dialogs.answer.reset();
    for (const CommandRow& row : kCommands) {
        SCOPED_TRACE(row.name);
        log.clear();
        (files.*row.run)();
        // The whole log is compared, so a tempo or program handed over after the cancel would fail
        // here too.
        EXPECT_EQ(log, (Log{row.firstStep, row.dialog}));
        EXPECT_EQ(notes.All(), Lines{"60(250)"});
        EXPECT_TRUE(Unsaved());
    }
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(FileCommands, WhatIsWrittenOrReadBecomesTheSavedStateAndALoadReplacesTheList) {
    const Lines melody = {"60(250)", "-1(500)", "64(125)"};
    // Saving keeps the list; each load first gets a list that is not saved.
    notes.SetAll(melody);
    dialogs.answer = Path("a.txt");
    files.SaveText();
    EXPECT_FALSE(Unsaved());
    // Each entry ends in CR LF, the last one included.
    EXPECT_EQ(ReadAll(Path("a.txt")), "60(250)\r\n-1(500)\r\n64(125)\r\n");

    // A fresh entry makes the list unsaved again, so the check after the export cannot pass on the
    // strength of the text save. It is also the content that LoadMidi reads back below.
    notes.SetAll({"72(500)"});
    dialogs.answer = Path("a.mid");
    files.ExportMidi();
    EXPECT_FALSE(Unsaved());
    EXPECT_TRUE(QFileInfo(Path("a.mid")).size() > 0);

    notes.SetAll({"72(1)", "74(1)"});
    ASSERT_TRUE(Unsaved());
    dialogs.answer = Path("a.txt");
    files.LoadText();
    EXPECT_EQ(notes.All(), melody);
    EXPECT_FALSE(Unsaved());

    // The list is given the very entry that a.mid holds. A load that appended instead of replacing
    // would leave "72(500)" twice and fail the comparison.
    notes.SetAll({});
    notes.Append("72(500)");
    ASSERT_TRUE(Unsaved());
    dialogs.answer = Path("a.mid");
    files.LoadMidi();
    EXPECT_EQ(notes.All(), Lines{"72(500)"});
    EXPECT_FALSE(Unsaved());
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(FileCommands, TheSaveDialogKeepsOneNameForBothFormatsAndEachOpenDialogItsOwn) {
    WriteAll(Path("in.txt"), "60(1)\r\n");
    dialogs.answer = Path("song.txt");
    files.SaveText();
    files.ExportMidi();  // offered song.mid, answered song.txt again
    dialogs.answer = Path("in.txt");
    files.LoadText();
    // From here on every dialog is cancelled. The last two requests still offer song.txt and
    // in.txt, which shows that a cancel does not wipe a remembered name. LoadMidi is offered
    // nothing, since in.txt was chosen in the text dialog.
    dialogs.answer.reset();
    files.LoadMidi();
    files.SaveText();
    files.LoadText();

    struct Expected {
        const char* title;
        const char* filter;
        const char* suffix;
        QString offered;
    };
    const Expected expected[] = {
        // No name yet: only the extension is offered.
        {"Сохранить ноты", "Текстовые файлы(*.txt)", "txt", QStringLiteral(".txt")},
        {"Сохранить ноты", "MIDI-файлы(*.mid)", "mid", Path("song.mid")},
        {"Загрузить ноты", "Текстовые файлы(*.txt)", "txt", QString()},
        {"Загрузить ноты", "MIDI-файлы(*.mid *.midi)", "mid", QString()},
        {"Сохранить ноты", "Текстовые файлы(*.txt)", "txt", Path("song.txt")},
        {"Загрузить ноты", "Текстовые файлы(*.txt)", "txt", Path("in.txt")},
    };
    // Checked first and fatally, because the loop indexes asked by the expected rows.
    ASSERT_EQ(dialogs.asked.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dialogs.asked[i].title, U(expected[i].title));
        EXPECT_EQ(dialogs.asked[i].filter, U(expected[i].filter));
        EXPECT_EQ(dialogs.asked[i].defaultSuffix, U(expected[i].suffix));
        EXPECT_EQ(dialogs.asked[i].fileName, expected[i].offered);
    }
}

TEST_F(FileCommands, TheExportTakesTheWindowsTempoAndInstrumentAndAMidiLoadHandsThemBack) {
    notes.SetAll({"60(250)", "-1(250)"});
    window.tempo = 90;
    window.program = 41;
    dialogs.answer = Path("t.mid");
    files.ExportMidi();
    ASSERT_TRUE(prompts.shown.empty());

    // A file without a program change leaves the instrument alone.
    ASSERT_EQ(ExportMidiFile({"60(250)"}, 200, 0, Path("plain.mid")), WriteResult::Ok);
    std::string bytes = ReadAll(Path("plain.mid"));
    // The length is given because the bytes include zeros; built from the pointer alone the string
    // would end at the first one and be empty. The bytes are a delta time of 0, then a program
    // change on the first channel to program 0.
    const std::string programChange("\x00\xC0\x00", 3);
    const size_t at = bytes.find(programChange);
    ASSERT_NE(at, std::string::npos);
    bytes.erase(at, programChange.size());
    // A MIDI file starts with a 14-byte header chunk, then "MTrk" at 14 to 17 and the track
    // length, high byte first, at 18 to 21. Byte 21 is the lowest, so taking 3 off it matches the
    // three bytes erased, as long as it is at least 3 and no borrow is needed.
    bytes[21] = static_cast<char>(bytes[21] - 3);  // the track's length
    WriteAll(Path("plain.mid"), bytes);

    struct Row {
        const char* file;
        Lines entries;
        Log after;
    } rows[] = {
        {"t.mid", {"60(250)", "-1(250)"}, {"recording off", "open dialog", "tempo 90", "program 41"}},
        {"plain.mid", {"60(250)"}, {"recording off", "open dialog", "tempo 200"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        // A placeholder entry that neither file contains, so the list can match the row only if
        // the load replaced it.
        notes.SetAll({"1(1)"});
        log.clear();
        dialogs.answer = Path(row.file);
        files.LoadMidi();
        EXPECT_TRUE(prompts.shown.empty());
        EXPECT_EQ(notes.All(), row.entries);
        // Tempo is handed over before the program, and both only after the dialog. For plain.mid
        // the log ends at the tempo: with no program change in the file, ChooseProgram is not
        // called at all.
        EXPECT_EQ(log, row.after);
    }
}

TEST_F(FileCommands, FailuresAreToldAndLeaveTheListAndItsUnsavedStateAsTheyWere) {
    const Lines melody = {"60(250)"};
    notes.SetAll(melody);
    // The parent folders do not exist, so creating a file at this path fails.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/x"));

    // A note file that cannot be written: the error report.
    dialogs.answer = missing + QStringLiteral(".txt");
    files.SaveText();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, U("Velkaro"));
    EXPECT_EQ(prompts.shown[0].text, U("Cannot create file ") + missing + QStringLiteral(".txt."));
    EXPECT_TRUE(Unsaved());

    // A MIDI file that cannot be written: a box of its own.
    dialogs.answer = missing + QStringLiteral(".mid");
    files.ExportMidi();
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].icon, Prompts::Icon::Critical);
    EXPECT_EQ(prompts.shown[1].title, U("Ошибка записи в файл"));
    // Only the start of the text is compared; what follows the path is left open.
    EXPECT_TRUE(prompts.shown[1].text.startsWith(U("Невозможно открыть файл ") + missing));
    EXPECT_TRUE(Unsaved());

    // A file that is no MIDI file: the error report; tempo and instrument stay.
    WriteAll(Path("not.mid"), "hello");
    dialogs.answer = Path("not.mid");
    log.clear();
    files.LoadMidi();
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_TRUE(prompts.shown[2].text.startsWith(U("Файл ") + Path("not.mid") + U(" не загружен: ")));
    // Neither a tempo nor a program line follows the dialog, so the rejected file changed nothing
    // in the window.
    EXPECT_EQ(log, (Log{"recording off", "open dialog"}));

    // A note file that cannot be opened fails the command for the report.
    dialogs.answer = Path("absent.txt");
    EXPECT_THROW(files.LoadText(), CommandError);

    // One check after all four failures is enough: nothing since the first SetAll should have
    // altered the list or marked it saved.
    EXPECT_EQ(notes.All(), melody);
    EXPECT_TRUE(Unsaved());
}

TEST_F(FileCommands, RestoreAsksOnlyOverEntriesAndThenItIsNoLongerOffered) {
    // An earlier run's file, found by a keeper made after it.
    const QString folder = dir.filePath(QStringLiteral("earlier"));
    QDir().mkpath(folder);
    WriteAll(QDir(folder).filePath(QStringLiteral("unsaved-20260101-000000-000-7.txt")),
             RecoveryFileText({"62(100)", "-1(50)"}));
    UnsavedNotes earlier(folder, clock);
    earlier.Attach(&notes);
    files.SetUnsaved(&earlier);
    // Handing over the keeper is enough for the window to learn that there is something to
    // restore; no command has run yet.
    ASSERT_EQ(window.restoreAvailable, std::optional<bool>(true));

    notes.SetAll({"72(1)"});
    // The user declines: the list keeps its entry and the restore stays on offer.
    prompts.answer = false;
    files.RestoreUnsaved();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.shown[0].question);
    EXPECT_EQ(prompts.shown[0].title, U("Восстановление нот"));
    EXPECT_EQ(notes.All(), Lines{"72(1)"});
    EXPECT_EQ(window.restoreAvailable, std::optional<bool>(true));

    // The prompt would still answer no, so the restore below can succeed only if the question is
    // skipped for an empty list.
    notes.SetAll({});
    files.RestoreUnsaved();  // nothing to lose: no question
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(notes.All(), (Lines{"62(100)", "-1(50)"}));
    EXPECT_EQ(window.restoreAvailable, std::optional<bool>(false));
    files.RestoreUnsaved();  // nothing left: does nothing
    EXPECT_EQ(notes.All(), (Lines{"62(100)", "-1(50)"}));
    // This keeper is local to the test and goes before the fixture's list, so it is detached while
    // both still exist.
    earlier.Attach(nullptr);
}

}  // namespace
}  // namespace velkaro::testing

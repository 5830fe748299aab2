// Opening a MIDI file into the note list through the window (Ctrl+F11,
// mid2 and mid3): the list, the file-tempo slider and the instrument follow
// the file; cancelled and refused files change nothing but recording.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QAction>
#include <QFileInfo>
#include <QListView>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/SimpleCombo.h"
#include "core/Clock.h"
#include "notes/UnsavedNotes.h"
#include "smf/MidiExport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/Text.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

using Lines = std::vector<std::string>;


// Format 1: a conductor track (tempo 600000, 100 beats a minute, then
// 300000 from tick 40) and a melody on the first channel with program 33.
const char kTwoTracks[] =
    "4D 54 68 64 00 00 00 06 00 01 00 02 00 14 "
    "4D 54 72 6B 00 00 00 12 00 FF 51 03 09 27 C0 28 FF 51 03 04 93 E0 00 FF 2F 00 "
    "4D 54 72 6B 00 00 00 19 00 C0 21 00 90 3C 40 14 3E 40 14 80 3E 40 0A 90 40 40 14 40 00 "
    "00 FF 2F 00";
// 60 for 20 ticks of 600000, cut by 62 (in running status) for 20 more; a
// rest of 10 ticks of 300000 (half as long in beats of the first tempo); 64
// for 20 ticks of 300000, ended by a velocity of 0.
const Lines kTwoTracksEntries = {"60(500)", "62(500)", "-1(125)", "64(250)"};

struct MidiLoadFixture : FormFixture {
    QTemporaryDir dir;

    explicit MidiLoadFixture(UnsavedNotes* keeper = nullptr) {
        unsaved = keeper;
        make();
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QString Write(const QString& name, const std::vector<uint8_t>& bytes) {
        WriteAll(Path(name), std::string(bytes.begin(), bytes.end()));
        return Path(name);
    }
    std::vector<std::string> List() const { return form->notes().All(); }
    QAction* Item(const char* name) const { return form->findChild<QAction*>(name); }
    // The program changes sent so far.
    std::vector<uint32_t> Programs() const {
        std::vector<uint32_t> out;
        for (const auto& s : midi.sent)
            if ((s.word & 0xF0) == 0xC0) out.push_back(s.word);
        return out;
    }
};

TEST(MidiLoadWindow, BothItemsAskTheirOwnDialogAndFillListSliderAndInstrument) {
    for (const char* item : {"mid2", "mid3"}) {
        SCOPED_TRACE(item);
        MidiLoadFixture f;
        f.form->notes().SetAll({"1(1)", "2(2)", "3(3)"});
        SetCurrentRow(f.ui->rmbNotes, 1);
        f.ui->N4->trigger();  // recording on
        f.dialogs.answer = f.Write("two.mid", Hex(kTwoTracks));
        f.midi.clear();

        f.Item(item)->trigger();

        ASSERT_EQ(f.dialogs.asked.size(), 1u);
        const FakeFileDialogs::Asked& a = f.dialogs.asked[0];
        EXPECT_FALSE(a.save);
        EXPECT_EQ(a.request.title, U("Загрузить ноты"));
        EXPECT_EQ(a.request.filter, U("MIDI-файлы(*.mid *.midi)"));
        EXPECT_EQ(a.request.defaultSuffix, "mid");
        EXPECT_EQ(a.request.fileName, "");
        EXPECT_EQ(f.List(), kTwoTracksEntries);
        EXPECT_EQ(f.form->notes().Selected(), -1);
        EXPECT_FALSE(f.instrument->recorder().RecordingOn());
        EXPECT_TRUE(f.ui->N4->isChecked());  // as the text load leaves it
        EXPECT_EQ(f.ui->TrackBar2->value(), 100);
        EXPECT_EQ(f.ui->TrackBar2->toolTip(), U("Файл будет записан с темпом 100"));
        EXPECT_EQ(f.instrument->player().FileTempo(), 100);
        EXPECT_EQ(f.ui->Instruments->itemIndex(), 33);
        EXPECT_EQ(f.Programs(), std::vector<uint32_t>{0x21C0});
        EXPECT_TRUE(f.prompts.shown.empty());
    }
}

TEST(MidiLoadWindow, EachLoadDialogKeepsItsOwnFileName) {
    MidiLoadFixture f;
    const QString song = f.Write("two.mid", Hex(kTwoTracks));
    WriteAll(f.Path("notes.txt"), "60(250)\r\n");
    f.dialogs.answer = f.Path("notes.txt");
    f.ui->txt2->trigger();
    f.dialogs.answer = song;
    f.Item("mid3")->trigger();
    f.dialogs.answer = std::nullopt;
    const struct {
        const char* item;
        QString offered;
    } steps[] = {{"mid2", song}, {"txt2", f.Path("notes.txt")}, {"mid3", song}, {"txt1", ".txt"}};
    for (const auto& s : steps) {
        f.Item(s.item)->trigger();
        EXPECT_EQ(f.dialogs.asked.back().request.fileName, s.offered) << s.item;
    }
}

TEST(MidiLoadWindow, CancelledAndRefusedFilesLeaveTheList) {
    const struct {
        const char* name;
        std::string bytes;  // in hex, or a text file's own text
        bool cancel;
        // The error report, %1 the file's path (a full stop is added after
        // a letter, not after a parenthesis).
        const char* text;
    } cases[] = {
        {"cancelled", "", true, nullptr},
        {"a text file", "60(250)\r\n", false, "Файл %1 не загружен: это не MIDI-файл (он не начинается с заголовка MThd)"},
        {"format 2", "4D 54 68 64 00 00 00 06 00 02 00 01 00 60", false,
         "Файл %1 не загружен: это MIDI-файл формата 2 (независимые мелодии), а читаются форматы 0 и 1."},
        {"a bad data byte", "4D 54 68 64 00 00 00 06 00 00 00 01 00 14 4D 54 72 6B 00 00 00 04 00 90 3C 80",
         false, "Файл %1 не загружен: байт 80h там, где должен быть байт данных (меньше 80h) (дорожка 1, байт 25)"},
        {"cut short", std::string(kTwoTracks).substr(0, 3 * 50), false,
         "Файл %1 не загружен: длина блока (25 байт) выходит за конец файла (дорожка 2)"},
        {"a track missing", std::string(kTwoTracks).substr(0, 3 * 40), false,
         "Файл %1 не загружен: в нём меньше дорожек, чем 2 в его заголовке."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MidiLoadFixture f;
        f.form->notes().SetAll({"60(250)", "62(250)"});
        SetCurrentRow(f.ui->rmbNotes, 1);
        f.ui->TrackBar2->setValue(200);
        f.ui->Instruments->setItemIndex(5);
        f.ui->N4->trigger();
        const QString path = f.Path("bad.mid");
        if (c.bytes.rfind("60(", 0) == 0)
            WriteAll(path, c.bytes);
        else
            f.Write("bad.mid", Hex(c.bytes));
        f.dialogs.answer = c.cancel ? std::nullopt : std::optional(path);
        f.midi.clear();

        f.Item("mid3")->trigger();

        EXPECT_EQ(f.List(), (Lines{"60(250)", "62(250)"}));
        EXPECT_EQ(f.form->notes().Selected(), 1);
        EXPECT_EQ(f.ui->TrackBar2->value(), 200);
        EXPECT_EQ(f.ui->Instruments->itemIndex(), 5);
        EXPECT_TRUE(f.Programs().empty());
        EXPECT_FALSE(f.instrument->recorder().RecordingOn());
        if (c.cancel) {
            EXPECT_TRUE(f.prompts.shown.empty());
            continue;
        }
        ASSERT_EQ(f.prompts.shown.size(), 1u);
        EXPECT_EQ(f.prompts.shown[0].title, "Velkaro");
        EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
        EXPECT_EQ(f.prompts.shown[0].text, U(c.text).arg(path));
    }
}

TEST(MidiLoadWindow, TheRecoveryFileFollowsAsAfterTheTextLoad) {
    QTemporaryDir keep;
    SteadyClock clock;
    UnsavedNotes keeper(keep.filePath(QStringLiteral("unsaved")), clock);
    MidiLoadFixture f(&keeper);
    const auto kept = [&] {
        keeper.Flush();
        return QFileInfo::exists(keeper.file()) ? ReadAll(keeper.file()) : std::string("(none)");
    };
    f.form->notes().SetAll({"72(1)"});
    f.form->notes().Insert(1, "74(1)");  // an edit: kept
    EXPECT_EQ(kept(), RecoveryFileText({"72(1)", "74(1)"}));
    // A refused file changes nothing, the kept entries neither.
    f.dialogs.answer = f.Write("bad.mid", Hex("4D 54 68 64 00 00 00 06 00 02 00 01 00 60"));
    f.Item("mid3")->trigger();
    EXPECT_EQ(kept(), RecoveryFileText({"72(1)", "74(1)"}));
    // The loaded melody is in its file: nothing is left to lose.
    f.dialogs.answer = f.Write("two.mid", Hex(kTwoTracks));
    f.Item("mid3")->trigger();
    EXPECT_EQ(f.List(), kTwoTracksEntries);
    EXPECT_EQ(kept(), "(none)");
    f.form->notes().Insert(4, "-1(250)");  // changed after the load
    Lines changed = kTwoTracksEntries;
    changed.push_back("-1(250)");
    EXPECT_EQ(kept(), RecoveryFileText(changed));
}

TEST(MidiLoadWindow, AFileThatCannotBeOpenedIsReportedAsTheTextLoadReportsIt) {
    MidiLoadFixture f;
    f.form->notes().SetAll({"60(250)"});
    f.dialogs.answer = f.Path("missing.mid");
    f.Item("mid2")->trigger();
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].text, "Cannot open file " + f.Path("missing.mid") + ".");
    EXPECT_EQ(f.List(), Lines{"60(250)"});
}

TEST(MidiLoadWindow, AnExportedFileComesBackWithItsTempoAndInstrument) {
    MidiLoadFixture f;
    const Lines list = {"-1(250)", "60(260)", "62(125)", "-1(500)", "64(1000)", "65(10)"};
    for (int tempo : {10, 90, 500}) {
        SCOPED_TRACE(tempo);
        f.form->notes().SetAll(list);
        f.ui->TrackBar2->setValue(tempo);
        f.ui->Instruments->setItemIndex(tempo % 128);
        f.dialogs.answer = f.Path(QStringLiteral("t%1.mid").arg(tempo));
        f.ui->N13->trigger();  // F9

        f.form->notes().SetAll({"1(1)"});
        f.ui->TrackBar2->setValue(120);
        f.ui->Instruments->setItemIndex(0);
        f.Item("mid2")->trigger();

        EXPECT_EQ(f.List(), (Lines{"-1(250)", "60(250)", "62(125)", "-1(500)", "64(1000)", "65(0)"}));
        EXPECT_EQ(f.ui->TrackBar2->value(), tempo);
        EXPECT_EQ(f.ui->Instruments->itemIndex(), tempo % 128);
    }
    EXPECT_TRUE(f.prompts.shown.empty());
}

// Ctrl+F11 from the window and from the note list, then F5 plays what it
// loaded: the program, then each note for its length at the file's tempo.
void LoadWithKeysAndPlay(MidiLoadFixture& f, const QString& file, const Lines& entries, int tempo,
                         uint32_t program) {
    ASSERT_TRUE(f.showActive());
    // In the list its own pop-up item takes the key, elsewhere (an edit box
    // too) the menu bar's.
    const struct {
        QWidget* focus;
        const char* item;
    } places[] = {{f.ui->TrackBar1, "mid3"}, {f.ui->rmbNotes, "mid2"}, {f.ui->nte, "mid3"}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.focus->objectName().toStdString());
        QSignalSpy fired(f.Item(p.item), &QAction::triggered);
        f.form->notes().SetAll({"1(1)"});
        f.ui->TrackBar2->setValue(tempo == 120 ? 200 : 120);
        f.dialogs.answer = file;
        ASSERT_TRUE(f.showActive());
        p.focus->setFocus();
        QTest::keyClick(p.focus, Qt::Key_F11, Qt::ControlModifier);
        EXPECT_EQ(fired.count(), 1);
        EXPECT_EQ(f.List(), entries);
        EXPECT_EQ(f.ui->TrackBar2->value(), tempo);
        EXPECT_EQ(f.dialogs.asked.back().request.filter, U("MIDI-файлы(*.mid *.midi)"));
    }
    EXPECT_EQ(f.Programs().back(), program);

    f.midi.clear();
    ClockTicker ticker(f);
    f.ui->TrackBar1->setFocus();
    QTest::keyClick(f.ui->TrackBar1, Qt::Key_F5);
    ticker.Collect();
    // Expected: note-on, then its note-off the entry's length later (the
    // fake clock moves 1 ms a turn; a wait ends at the next turn or so).
    std::vector<uint32_t> words;
    int64_t at = ticker.words.empty() ? 0 : ticker.words.front().ms;
    size_t w = 0;
    for (const std::string& e : entries) {
        const auto open = e.find('(');
        const int note = std::stoi(e.substr(0, open));
        // As the playback times an entry: whole ticks of 25 ms at 120.
        const int64_t ms = (60000000 / tempo) * (std::stoll(e.substr(open + 1)) / 25) / 20000;
        if (note >= 0) {
            ASSERT_LT(w + 1, ticker.words.size());
            EXPECT_EQ(ticker.words[w].word, 0x7F0090u | (uint32_t(note) << 8)) << e;
            EXPECT_EQ(ticker.words[w + 1].word, 0x000090u | (uint32_t(note) << 8)) << e;
            EXPECT_GE(ticker.words[w + 1].ms - ticker.words[w].ms, ms - 1) << e;
            EXPECT_LE(ticker.words[w + 1].ms - ticker.words[w].ms, ms + 4) << e;
            EXPECT_GE(ticker.words[w].ms, at) << e;
            at = ticker.words[w + 1].ms;
            w += 2;
        } else {
            at += ms;
        }
    }
    EXPECT_EQ(w, ticker.words.size());
    EXPECT_TRUE(f.prompts.shown.empty());
}

TEST(MidiLoadWindow, CtrlF11LoadsAndF5PlaysIt) {
    MidiLoadFixture f;
    LoadWithKeysAndPlay(f, f.Write("two.mid", Hex(kTwoTracks)), kTwoTracksEntries, 100, 0x21C0);
}

#ifndef _WIN32  // the writer is Debian's python3-mido
TEST(MidiLoadWindow, AFileWrittenByMido) {
    MidiLoadFixture f;
    const QString path = f.Path("mido.mid");
    const std::string command = "/usr/bin/python3 '" VELKARO_SOURCE_DIR
                                "/tests/files/midi_import_mido.py' '" + path.toStdString() + "'";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "mido is not installed";
    ASSERT_EQ(status, 0);
    // Track 1 of four, tempo changes at 960 and 2400 (see the script and the
    // reader's own test for how each length follows).
    LoadWithKeysAndPlay(f, path,
                        {"60(500)", "62(500)", "64(400)", "-1(200)", "65(400)", "67(950)", "-1(187)"},
                        120, 0x28C0);
}
#endif

}  // namespace
}  // namespace velkaro::testing

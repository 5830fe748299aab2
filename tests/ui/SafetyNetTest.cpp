// Safe to leave running: the unsaved notes kept and offered back (F12), the
// Stop command (F4), our own menus keeping the keys typed into them, and
// key catching within reach without a tray.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "app/KeyPanel.h"
#include "notes/DemoTunes.h"
#include "notes/TextFiles.h"
#include "notes/UnsavedNotes.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/Text.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

using Lines = std::vector<std::string>;
constexpr int kVkZ = 90, kVkX = 88, kVkQ = 81, kVkEsc = 27;
constexpr uint32_t kZOn = 0x7F3C90u, kZOff = 0x3C90u, kXOn = 0x7F3E90u;


// --- Stop ------------------------------------------------------------------------

TEST(StopCommand, F4EndsADemoTuneAtOnceAndTheNextOnePlaysFromItsStart) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    f.midi.clear();
    ClockTicker ticker(f);
    const int64_t t0 = f.clock.now / 1'000'000;
    int64_t stoppedAt = -1;
    ticker.onTick = [&](int64_t ms) {
        if (stoppedAt >= 0 || ms < t0 + 2000) return;
        stoppedAt = ms;
        QTest::keyClick(f.form.get(), Qt::Key_F4);
    };
    QTest::keyClick(f.form.get(), Qt::Key_F2);
    ticker.Collect();
    ASSERT_GE(stoppedAt, 0);
    // The note sounding at the press is released at it; nothing follows.
    ASSERT_FALSE(ticker.words.empty());
    EXPECT_EQ(ticker.words.back().word & 0xFF00FFu, 0x90u);
    EXPECT_LE(ticker.words.back().ms, stoppedAt + 1);
    EXPECT_LT(ticker.words.size(), 2 * 46u);
    EXPECT_FALSE(f.instrument->output().AnySounding());
    EXPECT_FALSE(f.instrument->waiter().PlaybackBusy());

    // F1 then plays its whole tune.
    ticker.onTick = nullptr;
    const size_t before = ticker.words.size();
    const int64_t t1 = f.clock.now / 1'000'000;
    QTest::keyClick(f.form.get(), Qt::Key_F1);
    ticker.Collect();
    EXPECT_EQ(ticker.words.size() - before, 2 * 34u);
    EXPECT_EQ(ticker.words[before].ms, t1);
    EXPECT_GE(ticker.words.back().ms, t1 + 6900);
    EXPECT_LE(ticker.words.back().ms, t1 + 6901);
}

TEST(StopCommand, F4InTheListEndsItsPlaybackAndWithNothingPlayingDoesNothing) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    f.form->notes().SetAll({"60(5000)", "62(5000)", "64(5000)"});
    f.ui->rmbNotes->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.ui->rmbNotes->hasFocus(); }, 5000));
    f.midi.clear();
    const bool busyBefore = f.instrument->waiter().PlaybackBusy();
    QTest::keyClick(f.ui->rmbNotes, Qt::Key_F4);  // nothing plays
    EXPECT_TRUE(f.midi.sent.empty());
    EXPECT_EQ(f.instrument->waiter().PlaybackBusy(), busyBefore);
    EXPECT_EQ(f.form->notes().All(), (Lines{"60(5000)", "62(5000)", "64(5000)"}));

    ClockTicker ticker(f);
    const int64_t t0 = f.clock.now / 1'000'000;
    bool stopped = false;
    ticker.onTick = [&](int64_t ms) {
        if (stopped || ms < t0 + 6000) return;  // in the second entry
        stopped = true;
        QTest::keyClick(f.ui->rmbNotes, Qt::Key_F4);
    };
    QTest::keyClick(f.ui->rmbNotes, Qt::Key_F5);
    ticker.Collect();
    ASSERT_TRUE(stopped);
    std::vector<uint32_t> words;
    for (const auto& w : ticker.words) words.push_back(w.word);
    EXPECT_EQ(words, (std::vector<uint32_t>{kZOn, kZOff, 0x7F3E90u, 0x3E90u}));
    EXPECT_LE(ticker.words.back().ms, t0 + 6001);
    EXPECT_FALSE(f.instrument->waiter().PlaybackBusy());
}

// --- Key catching without a tray ---------------------------------------------------------

TEST(CatchingWithoutTray, TheSynthesizerMenuCarriesTheSwitch) {
    FormFixture f;
    f.make();
    TForm1& w = *f.form;
    FormControls& c = *f.ui;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_EQ(c.catch1, nullptr);  // the tray menu carries it
        return;
    }
    ASSERT_NE(c.catch1, nullptr);
    EXPECT_TRUE(c.N3->actions().contains(c.catch1));
    EXPECT_EQ(c.catch1->text(), U("Отлавливать нажатые клавиши"));
    EXPECT_TRUE(c.catch1->isCheckable());
    EXPECT_TRUE(c.catch1->isChecked());

    ASSERT_TRUE(f.showActive());
    c.catch1->trigger();
    EXPECT_FALSE(f.instrument->loop().CatchKeysOn());
    EXPECT_FALSE(c.catch1->isChecked());
    EXPECT_FALSE(c.N19->isChecked());
    f.midi.clear();
    f.source.Tap(kVkZ);
    f.pass();
    EXPECT_TRUE(f.midi.sent.empty());
    // The mouse still plays.
    KeyPanel* panel8 = w.findChild<KeyPanel*>("Panel8");
    QTest::mousePress(panel8, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{kZOn});
    QTest::mouseRelease(panel8, Qt::LeftButton, {}, QPoint(5, 5));
    f.pass();
    c.catch1->trigger();
    EXPECT_TRUE(f.instrument->loop().CatchKeysOn());
    EXPECT_TRUE(c.catch1->isChecked());
    EXPECT_TRUE(c.N19->isChecked());
}

TEST(KeyCatchingHint, TheSwitchTellsWhyTheKeyboardPlaysOnlyInFront) {
    FormFixture f;
    f.make();
    FormControls& c = *f.ui;
    std::vector<QAction*> items{c.N19};
    if (c.catch1) items.push_back(c.catch1);
    // Where the keyboard plays behind other windows there is nothing to say.
    for (QAction* item : items) EXPECT_FALSE(item->toolTip().contains(U("input")));

    f.form->ShowInputGroupHint();
    for (QAction* item : items) {
        SCOPED_TRACE(item->objectName().toStdString());
        EXPECT_TRUE(item->toolTip().contains(U("группу input")));
        EXPECT_TRUE(item->toolTip().contains(U("sudo usermod -aG input $USER")));
        EXPECT_EQ(item->text(), U("Отлавливать нажатые клавиши"));
        for (QObject* menu : item->associatedObjects()) {
            if (auto* m = qobject_cast<QMenu*>(menu)) {
                EXPECT_TRUE(m->toolTipsVisible());
            }
        }
    }
}

// --- Our own menus keep their keys ---------------------------------------------------------

TEST(OwnMenus, KeysTypedWhileAMenuIsOpenDoNotPlayOrEndTheProgram) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    f.ui->N4->trigger();  // recording on
    f.midi.clear();
    f.ui->NotesMenu->popup(f.form->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    f.source.Tap(kVkQ);
    f.source.Press(kVkX);
    f.source.Tap(kVkEsc);
    f.pass();
    EXPECT_TRUE(f.midi.sent.empty());
    f.ui->NotesMenu->close();
    f.source.Tap(kVkZ);  // latched before the close was seen
    f.pass();
    EXPECT_TRUE(f.instrument->run().Running());
    EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{kXOn});  // still held: a new press
    f.source.Release(kVkX);
    f.pass();
    EXPECT_EQ(f.form->notes().Count(), 1);
    f.source.Tap(kVkEsc);  // in the main window: the end
    f.pass();
    EXPECT_FALSE(f.instrument->run().Running());
}

// --- Unsaved notes ---------------------------------------------------------------------------

struct Unsaved : ::testing::Test {
    QTemporaryDir dir;
    SteadyClock clock;
    QString folder() const { return dir.filePath(QStringLiteral("unsaved")); }
    QString Earlier(const std::string& bytes) {
        QDir().mkpath(folder());
        const QString path = QDir(folder()).filePath(QStringLiteral("unsaved-20260101-000000-000-7.txt"));
        WriteAll(path, bytes);
        return path;
    }
};

TEST_F(Unsaved, TheFileFollowsEveryChangeAndASaveOrAnEmptyListRemovesIt) {
    UnsavedNotes keeper(folder(), clock);
    FormFixture f;
    f.unsaved = &keeper;
    f.make();
    EXPECT_FALSE(f.ui->restore1->isEnabled());  // nothing from an earlier run
    ASSERT_TRUE(f.showActive());
    const auto kept = [&] {
        keeper.Flush();
        return QFileInfo::exists(keeper.file()) ? ReadAll(keeper.file()) : std::string("(none)");
    };
    f.ui->N4->trigger();
    f.source.Tap(kVkZ);
    f.pass();
    f.pass();
    EXPECT_EQ(kept(), RecoveryFileText({"60(0)"}));
    f.ui->N27->trigger();  // a rest
    EXPECT_EQ(kept(), RecoveryFileText({"60(0)", "-1(500)"}));
    f.ui->nte->setText("64");
    f.ui->Button1->click();  // Apply at CurrentEntry 0
    EXPECT_EQ(kept(), RecoveryFileText({"64(100)", "-1(500)"}));

    // F10 saves the list: nothing is left to lose.
    f.dialogs.answer = dir.filePath(QStringLiteral("song.txt"));
    f.ui->txt3->trigger();
    EXPECT_EQ(kept(), "(none)");
    f.ui->N28->trigger();  // changed again after the save
    EXPECT_EQ(kept(), RecoveryFileText({"64(100)", "-1(500)", "-1(250)"}));
    f.ui->N10->trigger();  // Clear, confirmed
    EXPECT_EQ(kept(), "(none)");
    f.ui->N26->trigger();
    // The window closes with the entry unsaved: it stays.
    f.form->close();
    EXPECT_EQ(ReadAll(keeper.file()), RecoveryFileText({"-1(1000)"}));
}

// The program gives the window its keeper once the window has been seen.
TEST_F(Unsaved, AKeeperGivenAfterStartUpKeepsWhatTheListHoldsAndEveryLaterChange) {
    struct Row {
        const char* name;
        bool earlierRun;  // a file of an earlier run is there to restore
        Lines before;     // entries the list holds when the keeper comes
    };
    const Row rows[] = {
        {"empty list, nothing earlier", false, {}},
        {"empty list, an earlier run's file", true, {}},
        {"entries already in the list", false, {"60(250)", "-1(125)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(folder()).removeRecursively();
        if (row.earlierRun) Earlier(RecoveryFileText({"72(1)"}));
        // Made first, so that it outlives the window it is given to, as in
        // the program.
        UnsavedNotes keeper(folder(), clock);
        FormFixture f;
        f.make();
        EXPECT_FALSE(f.ui->restore1->isEnabled());  // no keeper yet
        if (!row.before.empty()) f.form->notes().SetAll(row.before);

        f.form->AttachUnsaved(&keeper);
        EXPECT_EQ(f.ui->restore1->isEnabled(), row.earlierRun);
        const auto kept = [&] {
            keeper.Flush();
            return QFileInfo::exists(keeper.file()) ? ReadAll(keeper.file()) : std::string("(none)");
        };
        if (row.before.empty()) {
            EXPECT_EQ(kept(), "(none)");
        } else {
            // Kept without waiting for a change or an end.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return QFileInfo::exists(keeper.file()) &&
                           ReadAll(keeper.file()) == RecoveryFileText(row.before);
                },
                10000));
        }
        f.ui->N27->trigger();  // a rest
        ASSERT_EQ(f.form->notes().Count(), static_cast<int>(row.before.size()) + 1);
        EXPECT_EQ(kept(), RecoveryFileText(f.form->notes().All()));
        f.ui->N10->trigger();  // Clear, confirmed
        EXPECT_EQ(kept(), "(none)");
    }
}

TEST_F(Unsaved, F12PutsAnEarlierRunsEntriesInTheListAndTakesItsFileOver) {
    const Lines melody = {"60(250)", "-1(125)", "\xff(3)"};
    const QString earlier = Earlier(RecoveryFileText(melody));
    UnsavedNotes keeper(folder(), clock);
    FormFixture f;
    f.unsaved = &keeper;
    f.make();
    ASSERT_TRUE(f.ui->restore1->isEnabled());

    // A list that is not empty is replaced only when the user agrees.
    f.form->notes().SetAll({"72(1)"});
    f.prompts.answer = false;
    f.ui->restore1->trigger();
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_TRUE(f.prompts.shown[0].question);
    EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Warning);
    EXPECT_EQ(f.prompts.shown[0].title, U("Восстановление нот"));
    EXPECT_EQ(f.prompts.shown[0].text,
              U("Заменить записанные ноты несохранёнными нотами прошлого запуска?"));
    EXPECT_EQ(f.form->notes().All(), Lines{"72(1)"});
    EXPECT_TRUE(QFileInfo::exists(earlier));
    f.prompts.answer = true;
    f.ui->restore1->trigger();
    EXPECT_EQ(f.prompts.shown.size(), 2u);
    EXPECT_EQ(f.form->notes().All(), melody);
    EXPECT_EQ(f.form->notes().Selected(), -1);
    EXPECT_FALSE(f.instrument->recorder().RecordingOn());  // as it was
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_FALSE(f.ui->restore1->isEnabled());
    keeper.Flush();
    EXPECT_EQ(ReadAll(keeper.file()), RecoveryFileText(melody));
}

TEST_F(Unsaved, ADamagedFileIsRefusedWithAClearMessageAndLeftInPlace) {
    const std::string bytes = RecoveryFileText({"60(250)", "62(250)"}) + "64(1)\r\n";
    const QString earlier = Earlier(bytes);
    UnsavedNotes keeper(folder(), clock);
    FormFixture f;
    f.unsaved = &keeper;
    f.make();
    f.ui->restore1->trigger();
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Critical);
    EXPECT_TRUE(f.prompts.shown[0].text.contains(earlier)) << f.prompts.shown[0].text.toStdString();
    EXPECT_TRUE(f.prompts.shown[0].text.contains(U("повреждён")));
    EXPECT_EQ(f.form->notes().Count(), 0);
    EXPECT_EQ(ReadAll(earlier), bytes);
    EXPECT_TRUE(f.ui->restore1->isEnabled());
}

}  // namespace
}  // namespace velkaro::testing

// "Правка" and "Добавить сыгранное" through the window: undo and redo of
// the list's commands by their keys, the list given back byte for byte as
// F10 saves it, the items' states and hints, what was played with
// recording off added afterwards, the keys playing no note and recording
// nothing, and the recovery file following undo and redo.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <thread>

#include "app/KeyPanel.h"
#include "notes/UnsavedNotes.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

using Entries = std::vector<std::string>;
constexpr int kVkZ = 90, kVkX = 88, kVkC = 67, kVkV = 86, kVkB = 66, kVkShift = 16;


// The window, shown and active, with a folder for its files.
struct EditFixture : FormFixture {
    QTemporaryDir dir;
    QAction *undo1 = nullptr, *redo1 = nullptr, *played1 = nullptr;

    EditFixture() {
        make();
        shown = showActive();
        undo1 = form->findChild<QAction*>(QStringLiteral("undo1"));
        redo1 = form->findChild<QAction*>(QStringLiteral("redo1"));
        played1 = form->findChild<QAction*>(QStringLiteral("played1"));
    }
    bool shown = false;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(form.get(), k, m); }
    void undo() { key(Qt::Key_Backspace, Qt::AltModifier); }
    void redo() { key(Qt::Key_F8); }
    // F11 with this file.
    void load(const char* name) {
        dialogs.answer = path(name);
        key(Qt::Key_F11);
    }
    // The bytes F10 saves now.
    std::string saved() {
        dialogs.answer = path("saved.txt");
        key(Qt::Key_F10);
        return ReadAll(path("saved.txt"));
    }
    // A PC key held for ms, as the keyboard loop sees it.
    void play(int vk, int64_t ms) {
        source.Press(vk);
        pass();
        clock.AdvanceMs(ms);
        source.Release(vk);
        pass();
    }
};

TEST(EditWindow, UndoAndRedoAreEnabledAsTheHistoryStandsAndNameTheCommand) {
    EditFixture f;
    ASSERT_TRUE(f.shown);
    EXPECT_FALSE(f.undo1->isEnabled());
    EXPECT_FALSE(f.redo1->isEnabled());
    EXPECT_EQ(f.undo1->toolTip(), U("Отменять нечего"));
    EXPECT_EQ(f.redo1->toolTip(), U("Повторять нечего"));

    f.ui->N12->trigger();  // "Добавить в текущую позицию"
    EXPECT_TRUE(f.undo1->isEnabled());
    EXPECT_FALSE(f.redo1->isEnabled());
    EXPECT_EQ(f.undo1->toolTip(), U("Отменить: Добавить в текущую позицию"));

    f.ui->lng->setText(QStringLiteral("5"));
    f.ui->N34->trigger();
    EXPECT_EQ(f.undo1->toolTip(), U("Отменить: Уравнять длительность"));
    f.undo();
    EXPECT_EQ(f.form->notes().All(), Entries{"-1(100)"});
    EXPECT_EQ(f.undo1->toolTip(), U("Отменить: Добавить в текущую позицию"));
    EXPECT_EQ(f.redo1->toolTip(), U("Повторить: Уравнять длительность"));
    f.undo();
    EXPECT_TRUE(f.form->notes().All().empty());
    EXPECT_FALSE(f.undo1->isEnabled());
    EXPECT_TRUE(f.redo1->isEnabled());
    // The note list's pop-up menu has them too, in the same state; with the
    // list focused its items take the keys.
    auto* undo2 = f.form->findChild<QAction*>(QStringLiteral("undo2"));
    auto* redo2 = f.form->findChild<QAction*>(QStringLiteral("redo2"));
    EXPECT_FALSE(undo2->isEnabled());
    EXPECT_TRUE(redo2->isEnabled());
    EXPECT_EQ(redo2->toolTip(), U("Повторить: Добавить в текущую позицию"));
    f.ui->rmbNotes->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.ui->rmbNotes->hasFocus(); }, 5000));
    QTest::keyClick(f.ui->rmbNotes, Qt::Key_F8);
    EXPECT_EQ(f.form->notes().All(), Entries{"-1(100)"});
    EXPECT_EQ(undo2->toolTip(), U("Отменить: Добавить в текущую позицию"));
    f.ui->TrackBar1->setFocus();
    f.redo();
    EXPECT_EQ(f.form->notes().All(), Entries{"-1(5)"});
    EXPECT_FALSE(f.redo1->isEnabled());
}

struct ByteCase {
    const char* name;
    std::function<void(EditFixture&)> command;
};

TEST(EditWindow, EachCommandUndoneGivesBackTheListByteForByteAndRedoneItsResult) {
    const ByteCase cases[] = {
        {"equalize",
         [](EditFixture& f) {
             f.ui->lng->setText(QStringLiteral("250"));
             f.ui->N34->trigger();
         }},
        {"Delete in the list",
         [](EditFixture& f) {
             f.ui->rmbNotes->setFocus();
             SetCurrentRow(f.ui->rmbNotes, 1);
             f.form->notes().SetCurrentEntry(1);
             QTest::keyClick(f.ui->rmbNotes, Qt::Key_Delete);
         }},
        {"Clear, confirmed",
         [](EditFixture& f) {
             f.prompts.answer = true;
             f.key(Qt::Key_F6);
         }},
        {"a .txt load", [](EditFixture& f) { f.load("other.txt"); }},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        ASSERT_TRUE(f.shown);
        WriteAll(f.path("start.txt"), "60(250)\r\n-1(1000)\r\n 62(125)\r\n64(500)\r\n");
        WriteAll(f.path("other.txt"), "70(1)\n71(2)");
        f.load("start.txt");
        const std::string before = f.saved();
        ASSERT_EQ(before, "60(250)\r\n-1(1000)\r\n 62(125)\r\n64(500)\r\n");

        c.command(f);
        const std::string after = f.saved();
        ASSERT_NE(after, before);
        f.undo();
        EXPECT_EQ(f.saved(), before);
        f.redo();
        EXPECT_EQ(f.saved(), after);
        f.undo();
        f.undo();  // and the load itself
        EXPECT_EQ(f.saved(), "");
    }
}

TEST(EditWindow, APhrasePlayedWithRecordingOffAfterAPauseIsAddedWithItsHeldTimes) {
    EditFixture f;
    ASSERT_TRUE(f.shown);
    ASSERT_FALSE(f.instrument->recorder().RecordingOn());
    f.form->notes().Append("48(1)");
    // A melody, a pause of over 3 s, then a phrase of three.
    f.play(kVkZ, 200);
    f.clock.AdvanceMs(100);
    f.play(kVkX, 300);
    f.clock.AdvanceMs(3500);
    f.play(kVkC, 250);
    f.clock.AdvanceMs(100);
    f.play(kVkV, 150);
    f.clock.AdvanceMs(100);
    f.play(kVkB, 400);
    f.clock.AdvanceMs(5000);  // thinking it over
    EXPECT_EQ(f.form->notes().All(), Entries{"48(1)"});

    f.key(Qt::Key_F7);
    EXPECT_EQ(f.form->notes().All(), (Entries{"48(1)", "64(250)", "65(150)", "67(400)"}));
    EXPECT_EQ(f.form->notes().Selected(), 3);
    EXPECT_EQ(f.undo1->toolTip(), U("Отменить: Добавить сыгранное"));

    // Nothing new: nothing added, and the hint says so.
    f.key(Qt::Key_F7);
    EXPECT_EQ(f.form->notes().Count(), 4);
    EXPECT_EQ(f.played1->toolTip(), U("Нечего добавить: после прошлого раза ничего не сыграно"));

    // One undo takes the phrase back.
    f.undo();
    EXPECT_EQ(f.form->notes().All(), Entries{"48(1)"});
    f.redo();
    EXPECT_EQ(f.form->notes().Count(), 4);
}

TEST(EditWindow, TheKeyboardTheOnScreenKeysAndAMidiInputAreAllRemembered) {
    EditFixture f;
    ASSERT_TRUE(f.shown);
    f.inputs.names = {"Keys:out"};
    emit f.ui->input1->aboutToShow();
    f.ui->input1->actions()[1]->trigger();
    KeyPanel* c = nullptr;
    for (KeyPanel* p : f.ui->Panels)
        if (p->tag() == kVkC) c = p;
    ASSERT_NE(c, nullptr);

    f.play(kVkZ, 100);
    f.play(kVkShift, 500);  // a rest
    QTest::mousePress(c, Qt::LeftButton);
    f.clock.AdvanceMs(120);
    QTest::mouseRelease(c, Qt::LeftButton);
    f.pass();
    std::thread([&] { f.inputs.Play({0x90, 72, 90}); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.instrument->keys().InputHolds(72); }, 5000));
    f.clock.AdvanceMs(80);
    std::thread([&] { f.inputs.Play({0x80, 72, 0}); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.instrument->keys().InputHolds(72); }, 5000));

    f.key(Qt::Key_F7);
    EXPECT_EQ(f.form->notes().All(), (Entries{"60(100)", "-1(500)", "64(120)", "72(80)"}));
}

// The virtual-key code of a key a command's shortcut may use: letters and
// digits, function keys, Backspace and the modifiers; 0 for others.
int ShortcutVk(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Shift: return 16;
        case Qt::Key_Control: return 17;
        case Qt::Key_Alt: return 18;
        case Qt::Key_Meta: return 91;
        default: return 0;
    }
}

// Types an item's own shortcut as the desktop sees it: its keys go down
// for the keyboard loop (which reads the whole keyboard), the window gets
// the key combination, and the keys come up again.
void TypeShortcut(EditFixture& f, QAction* item) {
    const QKeyCombination combination = item->shortcut()[0];
    std::vector<int> vks;
    const std::pair<Qt::KeyboardModifier, Qt::Key> modifiers[] = {
        {Qt::ShiftModifier, Qt::Key_Shift},
        {Qt::ControlModifier, Qt::Key_Control},
        {Qt::AltModifier, Qt::Key_Alt},
        {Qt::MetaModifier, Qt::Key_Meta}};
    for (const auto& [modifier, key] : modifiers)
        if (combination.keyboardModifiers() & modifier) vks.push_back(ShortcutVk(key));
    vks.push_back(ShortcutVk(combination.key()));
    for (int vk : vks) {
        ASSERT_NE(vk, 0) << item->shortcut().toString().toStdString();
        f.source.Press(vk);
    }
    f.pass();
    f.key(combination.key(), combination.keyboardModifiers());
    f.clock.AdvanceMs(50);
    for (int vk : vks) f.source.Release(vk);
    f.pass();
    f.pass();
}

TEST(EditWindow, TheCommandsKeysPlayNoNoteAndRecordNothingWhileRecording) {
    EditFixture f;
    ASSERT_TRUE(f.shown);
    f.key(Qt::Key_A, Qt::ControlModifier);  // recording on
    ASSERT_TRUE(f.instrument->recorder().RecordingOn());
    f.play(kVkZ, 50);  // a note, recorded
    ASSERT_EQ(f.form->notes().All(), Entries{"60(50)"});
    f.midi.clear();

    TypeShortcut(f, f.undo1);
    EXPECT_EQ(f.form->notes().Count(), 0);  // the note undone, nothing added
    TypeShortcut(f, f.redo1);
    EXPECT_EQ(f.form->notes().All(), Entries{"60(50)"});
    TypeShortcut(f, f.played1);  // nothing new: what was played is in the list already
    EXPECT_EQ(f.form->notes().All(), Entries{"60(50)"});
    EXPECT_EQ(f.played1->toolTip(), U("Нечего добавить: при включённой записи сыгранное уже в списке"));
    EXPECT_TRUE(f.midi.sent.empty());
}

TEST(EditWindow, TheRecoveryFileFollowsUndoAndAListBackToWhatWasLoadedCountsAsSaved) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("unsaved"));
    FakeClock keeperClock;
    UnsavedNotes keeper(folder, keeperClock);
    EditFixture f;  // made with no keeper; given it as start-up does later
    ASSERT_TRUE(f.shown);
    f.form->AttachUnsaved(&keeper);
    const QString file = keeper.file();

    WriteAll(f.path("song.txt"), "60(250)\r\n62(250)\r\n");
    f.load("song.txt");
    keeper.Flush();
    EXPECT_FALSE(QFileInfo::exists(file));

    SetCurrentRow(f.ui->rmbNotes, 0);
    f.ui->N11->trigger();  // delete the first
    keeper.Flush();
    EXPECT_EQ(ReadAll(file), RecoveryFileText({"62(250)"}));

    f.undo();
    keeper.Flush();
    EXPECT_FALSE(QFileInfo::exists(file));  // as loaded: nothing to lose

    f.redo();
    keeper.Flush();
    EXPECT_EQ(ReadAll(file), RecoveryFileText({"62(250)"}));

    // Undone past the load: an empty list leaves no file either.
    f.undo();
    f.undo();
    keeper.Flush();
    EXPECT_TRUE(f.form->notes().All().empty());
    EXPECT_FALSE(QFileInfo::exists(file));
    f.redo();
    f.ui->N12->trigger();  // "-1(100)" at CurrentEntry 0
    keeper.Flush();
    EXPECT_EQ(ReadAll(file), RecoveryFileText({"-1(100)", "60(250)", "62(250)"}));
}

}  // namespace
}  // namespace velkaro::testing

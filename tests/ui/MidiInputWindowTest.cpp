// The window's side of the MIDI input and of the device lists: the
// "Устройство ввода" submenu, what its items and the output's own port are
// called, the warning for a port that won't open, and what a keyboard plays
// reaching the keys and the note list through the event loop.
#include <gtest/gtest.h>

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <cstdio>
#include <string>
#include <thread>

#include "app/KeyPanel.h"
#include "app/MenuPrinter.h"
#include "app/Texts.h"
#include "midi/ChannelMessage.h"
#include "tests/support/Text.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

constexpr int kVkZ = 90;


QStringList Captions(QMenu* menu) {
    QStringList c;
    for (QAction* a : menu->actions()) c << a->text() + (a->isChecked() ? "*" : "");
    return c;
}

TEST(MidiInputWindow, InputSubmenuFollowsTheOutputOneWithNoneCheckedAndNothingOpen) {
    FormFixture f;
    f.inputs.names = {"Keys:out"};
    f.make();
    const QList<QAction*> synth = f.ui->N3->actions();
    const qsizetype at = synth.indexOf(f.ui->N33->menuAction());
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, synth.size());
    EXPECT_EQ(synth[at + 1], f.ui->input1->menuAction());
    EXPECT_EQ(f.ui->input1->title(), U("Устройство ввода"));
    EXPECT_EQ(Captions(f.ui->input1), QStringList{U("Нет*")});
    EXPECT_TRUE(f.inputs.log.empty());
}

TEST(MidiInputWindow, SubmenusShowThePortsOfEachOpeningAndTheOwnPortByItsName) {
    FormFixture f;
    f.midi.names = {std::string("Synth")};
    f.make();
    f.inputs.names = {"Keys:out"};
    emit f.ui->input1->aboutToShow();
    EXPECT_EQ(Captions(f.ui->input1), (QStringList{U("Нет*"), "Keys:out"}));
    f.ui->input1->actions()[1]->trigger();
    f.inputs.names = {"Drums:out", "Keys:out"};
    emit f.ui->input1->aboutToShow();
    EXPECT_EQ(Captions(f.ui->input1), (QStringList{U("Нет"), "Drums:out", "Keys:out*"}));
    f.inputs.names.clear();  // unplugged
    emit f.ui->input1->aboutToShow();
    EXPECT_EQ(Captions(f.ui->input1), QStringList{U("Нет*")});

    f.midi.names.push_back(std::string("Velkaro"));
    f.midi.ownPort = 1;
    emit f.ui->N33->aboutToShow();
    EXPECT_EQ(Captions(f.ui->N33), (QStringList{"Test Mapper*", "Synth", U(kOwnPortCaption)}));
    EXPECT_EQ(U(kOwnPortCaption), U("Velkaro (виртуальный порт)"));
}

// Printed as each opening shows them: the ports of that opening with the
// check mark where it stands, hidden items left out, mnemonics removed.
TEST(MidiInputWindow, PrintedMenusShowEachOpeningAsTheWindowFilledIt) {
    FormFixture f;
    f.midi.names = {std::string("Synth")};
    f.make();
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    PrintMenusWhenOpened(*f.form, out);
    f.inputs.names = {"Keys:out"};
    emit f.ui->N33->aboutToShow();
    emit f.ui->input1->aboutToShow();
    f.ui->input1->actions()[1]->trigger();
    f.inputs.names = {"Drums:out", "Keys:out"};
    emit f.ui->input1->aboutToShow();
    emit f.ui->N3->aboutToShow();

    std::string printed;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) printed += static_cast<char>(c);
    std::fclose(out);
    const std::string expected =
        "menu \"Устройство вывода\":\n"
        "  [x] Test Mapper\n"
        "  [ ] Synth\n"
        "menu \"Устройство ввода\":\n"
        "  [x] Нет\n"
        "  [ ] Keys:out\n"
        "menu \"Устройство ввода\":\n"
        "  [ ] Нет\n"
        "  [ ] Drums:out\n"
        "  [x] Keys:out\n"
        "menu \"Синтезатор\":\n";
    ASSERT_EQ(printed.substr(0, expected.size()), expected);
    const std::string synth = printed.substr(expected.size());
    EXPECT_NE(synth.find("\n      Устройство вывода >\n      Устройство ввода >\n"), std::string::npos) << synth;
    EXPECT_NE(synth.find("  [ ] Запоминать ноты\n"), std::string::npos) << synth;
    EXPECT_EQ(synth.find("вместе с октавой"), std::string::npos) << synth;
}

TEST(MidiInputWindow, APortThatWontOpenIsSaidOnceAndLeavesNoneChecked) {
    FormFixture f;
    f.make();
    f.inputs.names = {"Keys:out"};
    f.inputs.failingOpens = {"Keys:out"};
    emit f.ui->input1->aboutToShow();
    f.ui->input1->actions()[1]->trigger();
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Warning);
    EXPECT_EQ(f.prompts.shown[0].text, U(kInputOpenFailedText));
    EXPECT_EQ(Captions(f.ui->input1), (QStringList{U("Нет*"), "Keys:out"}));
}

// An input that gives back what the output sends: closed once the window's
// event loop has seen it come back, and said in one line, naming the input
// and the output as their submenus do.
TEST(MidiInputWindow, AnInputThatGivesBackWhatTheOutputSendsIsClosedAndSaidOnce) {
    FormFixture f;
    f.make();
    f.midi.onSend = [&f](uint32_t word) {
        unsigned char bytes[3];
        if (f.inputs.openPort == "Loop:0")
            f.inputs.Play(std::vector<uint8_t>(bytes, bytes + ShortMessageBytes(word, bytes)));
    };
    f.inputs.names = {"Loop:0"};
    emit f.ui->input1->aboutToShow();
    f.ui->input1->actions()[1]->trigger();
    ASSERT_EQ(f.inputs.openPort, "Loop:0");
    f.midi.clear();
    f.instrument->output().SendNote(60, 127);
    QTest::qWait(50);
    f.instrument->output().SendNote(60, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.prompts.shown.empty(); }, 5000));
    QTest::qWait(50);
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].icon, Prompts::Icon::Warning);
    EXPECT_EQ(f.prompts.shown[0].title, U("Петля MIDI"));
    EXPECT_EQ(f.prompts.shown[0].text,
              U("Устройство ввода «Loop:0» возвращает всё, что посылается на устройство вывода "
                "«Test Mapper», и отключено, чтобы ноты не ходили по кругу."));
    EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{0x7F3C90, 0x003C90}));
    EXPECT_EQ(f.inputs.openPort, "");
    emit f.ui->input1->aboutToShow();
    EXPECT_EQ(Captions(f.ui->input1), (QStringList{U("Нет*"), "Loop:0"}));
}

// Played from another thread, as RtMidi's is: the event loop plays it, the
// key goes down and up, and the finished note is appended and selected.
TEST(MidiInputWindow, AKeyboardsNotesReachTheKeysAndTheNoteList) {
    FormFixture f;
    f.make();
    f.inputs.names = {"Keys:out"};
    emit f.ui->input1->aboutToShow();
    f.ui->input1->actions()[1]->trigger();
    f.ui->N4->trigger();  // recording on
    f.form->notes().SetAll({"62(10)"});
    KeyPanel* z = nullptr;
    for (KeyPanel* p : f.ui->Panels)
        if (p->tag() == kVkZ) z = p;
    ASSERT_NE(z, nullptr);
    f.midi.clear();

    const auto playFromAnotherThread = [&](std::vector<uint8_t> bytes) {
        std::thread port([&] { f.inputs.Play(bytes); });
        port.join();
    };
    playFromAnotherThread({0x90, 60, 99});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !z->isRaised(); }, 5000));
    f.clock.AdvanceMs(250);
    playFromAnotherThread({0x80, 60, 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return z->isRaised(); }, 5000));
    EXPECT_EQ(f.form->notes().All(), (std::vector<std::string>{"62(10)", "60(250)"}));
    EXPECT_EQ(CurrentRow(f.ui->rmbNotes), 1);
    EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{0x633C90, 0x003C90}));
}

}  // namespace
}  // namespace velkaro::testing

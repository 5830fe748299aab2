// The metronome, its count-in and quantizing on the window: the items and
// their keys, clicks on channel 10 at the slider's tempo that never enter the
// list, recording after the count-in at the slider's tempo, and quantize as
// one change of the list.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <utility>
#include <vector>

#include "midi/Metronome.h"
#include "midi/ShortMessage.h"
#include "notes/NoteList.h"
#include "tests/support/Wait.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

constexpr int kVkZ = 90;

bool IsClick(uint32_t word) { return (word & 0xFF) == (kNoteOn | kPercussionChannel) && (word >> 16) != 0; }

struct BeatWindow : ::testing::Test {
    FormFixture f;
    QAction* metronome = nullptr;

    void SetUp() override {
        f.make();
        metronome = f.form->findChild<QAction*>(QStringLiteral("metronome1"));
        ASSERT_NE(metronome, nullptr);
    }
    int Clicks() const {
        int n = 0;
        for (const SentWord& w : f.midi.sent) n += IsClick(w.word);
        return n;
    }
    // Moves the fake clock to the next click and lets the window's timer
    // send it; gives the click's time.
    int64_t NextClick() {
        const int clicks = Clicks();
        f.clock.now = f.instrument->metronome().NextClickNs();
        EXPECT_TRUE(SpinUntil([&] { return Clicks() > clicks; }));
        return f.clock.now;
    }
};

TEST_F(BeatWindow, TheItemsAndTheirKeys) {
    EXPECT_TRUE(metronome->isCheckable());
    EXPECT_FALSE(metronome->isChecked());
    EXPECT_EQ(metronome->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F8));
    for (const char* name : {"bar2", "bar3", "bar4", "bar6", "quantize4", "quantize8", "quantize16"})
        EXPECT_NE(f.form->findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(f.form->findChild<QAction*>(QStringLiteral("bar4"))->isChecked());
    EXPECT_EQ(f.form->findChild<QMenu*>(QStringLiteral("quantize1"))->title(),
              QString::fromUtf8("Выровнять по доле"));
}

TEST_F(BeatWindow, ClicksAtTheSliderTempoOnTheirGridAndNothingWhileOff) {
    f.ui->TrackBar2->setValue(90);
    const int64_t start = f.clock.now;
    metronome->trigger();
    EXPECT_TRUE(metronome->isChecked());
    ASSERT_EQ(Clicks(), 1);  // the first downbeat at once
    for (int k = 1; k <= 4; ++k) {
        const int64_t at = NextClick() - start;
        EXPECT_NEAR(static_cast<double>(at) / 1e6, k * 666.667, 1.0) << k;
    }
    EXPECT_EQ(f.form->notes().Count(), 0);
    EXPECT_FALSE(f.instrument->output().AnySounding());  // no key shows a click
    metronome->trigger();
    EXPECT_FALSE(metronome->isChecked());
    const size_t sent = f.midi.sent.size();
    f.clock.AdvanceMs(5000);
    QTest::qWait(50);
    EXPECT_EQ(f.midi.sent.size(), sent);
    EXPECT_EQ(f.instrument->metronome().NextClickNs(), Metronome::kNever);
}

TEST_F(BeatWindow, RecordingAfterTheCountInAtTheSliderTempo) {
    ASSERT_TRUE(f.showAndStartLoop());
    f.ui->TrackBar2->setValue(60);
    metronome->trigger();
    f.ui->N4->trigger();
    EXPECT_TRUE(f.ui->N4->isChecked());
    EXPECT_TRUE(f.instrument->beat().CountingIn());
    // Played during the count-in: sounds, is not recorded.
    f.source.Press(kVkZ);
    f.pass();
    f.clock.AdvanceMs(300);
    f.source.Release(kVkZ);
    f.pass();
    for (int k = 1; k <= 4; ++k) NextClick();
    EXPECT_FALSE(f.instrument->beat().CountingIn());
    // A second held at tempo 60 is written as 500.
    f.source.Press(kVkZ);
    f.pass();
    f.clock.AdvanceMs(1000);
    f.source.Release(kVkZ);
    f.pass();
    ASSERT_EQ(f.form->notes().Count(), 1);
    EXPECT_EQ(f.form->notes().At(0), "60(500)");
}

TEST_F(BeatWindow, TheTempoSliderEndsTheCountIn) {
    metronome->trigger();
    f.ui->N4->trigger();
    ASSERT_TRUE(f.ui->N4->isChecked());
    f.ui->TrackBar2->setValue(100);
    EXPECT_FALSE(f.ui->N4->isChecked());
    EXPECT_FALSE(f.instrument->recorder().RecordingOn());
    f.ui->N4->trigger();  // counts in anew
    ASSERT_TRUE(f.instrument->beat().CountingIn());
    f.ui->stop1->trigger();
    EXPECT_FALSE(f.ui->N4->isChecked());
}

TEST_F(BeatWindow, F5StartsABarWithTheMelodysFirstNote) {
    f.form->notes().SetAll({"60(500)", "62(250)", "64(250)"});
    // F5 through to the end of the list: what was sent, and when.
    const auto play = [this] {
        std::vector<std::pair<int64_t, uint32_t>> sent;
        f.midi.onSend = [&](uint32_t word) { sent.emplace_back(f.clock.now, word); };
        {
            ClockTicker ticker(f);
            f.ui->N9->trigger();  // returns when the list has played
        }
        f.midi.onSend = nullptr;
        return sent;
    };
    metronome->trigger();
    f.clock.AdvanceMs(300);  // between two beats
    const auto sent = play();
    const auto first = std::find_if(sent.begin(), sent.end(),
                                    [](const auto& s) { return s.second == 0x7F3C90u; });
    ASSERT_NE(first, sent.end());
    // The downbeat went out with it, at the same moment...
    const auto accent = std::find_if(sent.begin(), sent.end(), [](const auto& s) {
        return s.second == PackShortMessage(Metronome::kAccentVelocity, Metronome::kAccentNote,
                                            kNoteOn | kPercussionChannel);
    });
    ASSERT_NE(accent, sent.end());
    EXPECT_EQ(accent->first, first->first);
    // ...and the beats go on from there: a beat (500 of the list's unit, at
    // tempo 120 half a second) after it, and every one after that.
    const Metronome& m = f.instrument->metronome();
    const int64_t ahead = m.BeatNs(m.NextBeat()) - first->first;
    EXPECT_GT(ahead, 0);
    EXPECT_EQ(ahead % 500'000'000, 0) << ahead;
    // Without the metronome F5 starts no click.
    metronome->trigger();
    for (const auto& [when, word] : play()) EXPECT_FALSE(IsClick(word)) << std::hex << word;
}

TEST_F(BeatWindow, QuantizeFromThePopUpMenu) {
    NoteList& notes = f.form->notes();
    notes.SetAll({"60(230)", "-1(40)", "62(740)", "64(260)"});
    f.form->findChild<QAction*>(QStringLiteral("quantize8"))->trigger();
    EXPECT_EQ(notes.All(), (std::vector<std::string>{"60(250)", "-1(250)", "62(500)", "64(250)"}));
    // One undo gives the list back as it was.
    f.form->findChild<QAction*>(QStringLiteral("undo1"))->trigger();
    EXPECT_EQ(notes.All(), (std::vector<std::string>{"60(230)", "-1(40)", "62(740)", "64(260)"}));
    notes.SetAll({"60(230)", "zz"});
    f.form->findChild<QAction*>(QStringLiteral("quantize4"))->trigger();
    EXPECT_EQ(notes.All(), (std::vector<std::string>{"60(230)", "zz"}));
    EXPECT_EQ(f.prompts.shown.size(), 1u);  // the conversion error was reported
}

}  // namespace
}  // namespace velkaro::testing

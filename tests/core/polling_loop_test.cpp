#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "midi/ShortMessage.h"
#include "performance/KeyLights.h"
#include "performance/OnScreenKeys.h"
#include "performance/PollingLoop.h"
#include "performance/Recorder.h"
#include "tests/fakes/Fakes.h"

namespace velkaro {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace velkaro::testing;

enum class Focus { Slider, Notes, Editor, Other };

// The window, the program's own UI and the melody as the loop sees them,
// and the on-screen keys as the lights show them.
class FakeHost final : public LoopWindow, public OwnUi, public RecordedMelody {
public:
    Focus focus = Focus::Other;
    std::set<int> lowered;
    std::vector<std::string> entries;
    int selected = -1;
    int currentEntry = 0;  // the note list's CurrentEntry
    int deletes = 0, closes = 0, repaints = 0;
    bool ownUi = false;  // a dialog or menu of the program has the keyboard

    bool EditorsFocused() override { return focus == Focus::Editor; }
    bool NotesFocused() override { return focus == Focus::Notes; }
    void FocusOctaveSlider() override { focus = Focus::Slider; }
    void FocusNotes() override { focus = Focus::Notes; }
    void RequestClose() override { ++closes; }
    bool HasKeyboard() override { return ownUi; }
    void AppendEntry(const std::string& e) override {
        entries.push_back(e);
        selected = static_cast<int>(entries.size()) - 1;
    }
    void SelectLastEntry() override { selected = static_cast<int>(entries.size()) - 1; }
    void MakeLastEntryCurrent() override { currentEntry = static_cast<int>(entries.size()) - 1; }
    void DeleteCurrent() override { ++deletes; }
    void Show(int vk, bool pressed) {
        ++repaints;
        if (pressed)
            lowered.insert(vk);
        else
            lowered.erase(vk);
    }
};

constexpr int Z = 90, Q = 81, X = 88, LBracket = 219, Comma = 188;

struct LoopFixture : ::testing::Test {
    RunSignal run;
    KeyStateTable keys;
    RecordingMidiSystem sys;
    MidiOutput out{sys};
    FakeKeySource source;
    FakeClock clock;
    FakeHost host;
    KeyLights lights{keys};
    Recorder recorder{host};
    PollingLoop loop{run, keys, out, source, clock, host, host, host, lights, recorder};

    void SetUp() override {
        lights.SetShow([this](int vk, bool pressed) { host.Show(vk, pressed); });
        BuildKeyMap(keys, keys.CurrentOctave);
        ASSERT_TRUE(out.Open(0));
        ASSERT_TRUE(loop.Start());
        loop.Pass();  // arms every key; nothing is sounding, so nothing is sent
        ASSERT_THAT(sys.sent, IsEmpty());
    }
    void Octave(int o) {
        BuildKeyMap(keys, o);
    }
    // Holds vk for ms milliseconds over several passes, then releases it.
    void Hold(int vk, int ms) {
        source.Press(vk);
        loop.Pass();
        for (int t = 0; t < ms; t += 50) {
            clock.AdvanceMs(std::min(50, ms - t));
            loop.Pass();
        }
        source.Release(vk);
        loop.Pass();
    }
};

TEST_F(LoopFixture, HeldKeySoundsOnceAndIsSilencedAtTheFirstPassAfterRelease) {
    source.Press(Z);
    for (int i = 0; i < 5; ++i) loop.Pass();
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u));
    EXPECT_THAT(host.lowered, ElementsAre(Z));
    EXPECT_EQ(host.focus, Focus::Slider);
    source.Release(Z);
    loop.Pass();
    loop.Pass();
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u, 0x3C90u));
    EXPECT_THAT(host.lowered, IsEmpty());
    EXPECT_EQ(host.repaints, 2);  // keys at rest are not repainted on every pass
    EXPECT_THAT(host.entries, IsEmpty());  // recording is off
}

TEST_F(LoopFixture, PressShorterThanAPassStillPlaysOnce) {
    source.Tap(X);
    loop.Pass();
    loop.Pass();
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3E90u, 0x3E90u));
}

TEST(LoopStart, KeyHeldAtStartIsIgnoredUntilReleasedAndPressedAgain) {
    RunSignal run;
    KeyStateTable keys;
    RecordingMidiSystem sys;
    MidiOutput out{sys};
    FakeKeySource source;
    FakeClock clock;
    FakeHost host;
    KeyLights lights{keys};
    Recorder recorder{host};
    PollingLoop loop{run, keys, out, source, clock, host, host, host, lights, recorder};
    BuildKeyMap(keys, 5);
    out.Open(0);
    source.Press(Z);
    ASSERT_TRUE(loop.Start());
    loop.Pass();
    loop.Pass();
    EXPECT_THAT(sys.sent, IsEmpty());
    source.Release(Z);
    loop.Pass();
    source.Press(Z);
    loop.Pass();
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u));
}

TEST(LoopStart, NoDeviceClosesTheWindowAndTheLoopDoesNotRun) {
    RunSignal run;
    KeyStateTable keys;
    RecordingMidiSystem sys;
    MidiOutput out{sys};
    FakeKeySource source;
    FakeClock clock;
    FakeHost host;
    KeyLights lights{keys};
    Recorder recorder{host};
    PollingLoop loop{run, keys, out, source, clock, host, host, host, lights, recorder};
    EXPECT_FALSE(loop.Start());
    EXPECT_EQ(host.closes, 1);
}

TEST_F(LoopFixture, NotesFollowTheOctave) {
    struct Case {
        int octave, vk, note;
    } cases[] = {
        {5, Z, 60}, {5, Q, 48}, {1, Q, 0}, {7, Z, 84}, {9, Z, 108}, {5, LBracket, 83}, {5, Comma, 72},
    };
    for (const Case& c : cases) {
        Octave(c.octave);
        sys.clear();
        source.Press(c.vk);
        loop.Pass();
        source.Release(c.vk);
        loop.Pass();
        EXPECT_THAT(sys.words(), ElementsAre(PackShortMessage(127, c.note, kNoteOn),
                                             PackShortMessage(0, c.note, kNoteOn)))
            << "octave " << c.octave << " vk " << c.vk;
    }
}

TEST_F(LoopFixture, NotesAboveTheMidiRangeAreRecordedButNotSent) {
    Octave(9);
    recorder.SetRecordingOn(true);
    Hold(LBracket, 100);  // 9 * 12 + 23 = 131
    EXPECT_THAT(sys.sent, IsEmpty());
    EXPECT_THAT(host.entries, ElementsAre("131(100)"));
}

TEST_F(LoopFixture, RecordingAppendsNotesAndShiftRests) {
    recorder.SetRecordingOn(true);
    Hold(Z, 250);
    Hold(kVkShift, 500);
    EXPECT_THAT(host.entries, ElementsAre("60(250)", "-1(500)"));
    EXPECT_EQ(host.selected, 1);
    EXPECT_EQ(host.focus, Focus::Slider);
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u, 0x3C90u));  // Shift sounds nothing
}

TEST_F(LoopFixture, FocusInAnEditorSilencesAndRecordsTheHeldNote) {
    recorder.SetRecordingOn(true);
    source.Press(Z);
    loop.Pass();
    clock.AdvanceMs(120);
    host.focus = Focus::Editor;
    loop.Pass();
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u, 0x3C90u));
    EXPECT_THAT(host.entries, ElementsAre("60(120)"));
    // Typing while an editor has the focus plays nothing.
    host.focus = Focus::Editor;
    source.Press(X);
    loop.Pass();
    loop.Pass();
    EXPECT_EQ(sys.sent.size(), 2u);
    EXPECT_EQ(host.focus, Focus::Editor);
}

TEST_F(LoopFixture, CatchingOffPlaysNothingButEscStillCloses) {
    source.Press(Z);
    loop.Pass();
    loop.SetCatchKeysOn(false);
    loop.Pass();
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u, 0x3C90u));
    source.Press(X);
    loop.Pass();
    EXPECT_EQ(sys.sent.size(), 2u);
    EXPECT_EQ(host.closes, 0);
    source.Press(kVkEscape);
    loop.Pass();
    EXPECT_EQ(host.closes, 1);
}

TEST_F(LoopFixture, DeleteFocusesTheListAndItsReleaseDeletesTheLastEntry) {
    recorder.SetRecordingOn(true);
    Hold(Z, 100);
    Hold(X, 100);
    host.focus = Focus::Other;
    source.Press(kVkDelete);
    loop.Pass();
    EXPECT_EQ(host.focus, Focus::Notes);
    EXPECT_EQ(host.currentEntry, 1);
    EXPECT_EQ(host.deletes, 0);
    source.Release(kVkDelete);
    loop.Pass();
    EXPECT_EQ(host.deletes, 1);
    EXPECT_EQ(host.focus, Focus::Slider);
    EXPECT_EQ(host.entries.size(), 2u);  // no entry recorded for Delete

    // With the list focused already, the loop leaves Delete to the list.
    host.focus = Focus::Notes;
    Hold(kVkDelete, 50);
    EXPECT_EQ(host.deletes, 1);
    EXPECT_EQ(host.focus, Focus::Notes);
}

TEST_F(LoopFixture, OctaveChangeWhileAKeyIsHeld) {
    recorder.SetRecordingOn(true);
    source.Press(Z);
    loop.Pass();
    clock.AdvanceMs(100);
    Octave(6);  // "Q" is now bound to 60 and is up: it silences the note
    loop.Pass();
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u, 0x3C90u));
    clock.AdvanceMs(200);
    source.Release(Z);
    loop.Pass();
    // The release carries the key's new note with the whole held time; 72 was
    // never sounding, so nothing more is sent.
    EXPECT_THAT(host.entries, ElementsAre("72(300)"));
    EXPECT_EQ(sys.sent.size(), 2u);
}

TEST_F(LoopFixture, MouseHeldKeyIsNeitherSilencedNorRaised) {
    keys.KeyMouseHeld[Z] = 1;
    out.SendNote(60, 127);
    lights.Hold(Z, true);  // as the mouse's press does
    loop.Pass();
    EXPECT_TRUE(out.IsSounding(60));
    EXPECT_THAT(host.lowered, ElementsAre(Z));
    keys.KeyMouseHeld[Z] = 0;
    loop.Pass();
    EXPECT_FALSE(out.IsSounding(60));
    EXPECT_THAT(host.lowered, IsEmpty());
}

TEST_F(LoopFixture, HeldTimeWrapsWithTheTickCounter) {
    recorder.SetRecordingOn(true);
    clock.now = (int64_t{0xFFFFFFFF} - 49) * 1'000'000;  // 50 ms before the wrap
    Hold(Z, 100);
    EXPECT_THAT(host.entries, ElementsAre("60(100)"));
}


// What is typed into the program's own dialogs and menus stays there.
TEST_F(LoopFixture, KeysTypedIntoOurOwnMenuNeitherSoundNorRecordAfterIt) {
    recorder.SetRecordingOn(true);
    host.ownUi = true;  // a menu is open: passes go on
    for (int vk : {Q, Z, int{kVkShift}}) source.Tap(vk);
    source.Press(X);
    loop.Pass();
    source.Tap(kVkEscape);  // closes the menu
    loop.Pass();
    EXPECT_THAT(sys.sent, IsEmpty());
    EXPECT_EQ(host.closes, 0);

    host.ownUi = false;
    for (int vk : {Q, Z, int{kVkShift}}) source.Tap(vk);  // latched again before the menu closed
    loop.Pass();
    // Only the key still held plays, as a new press.
    EXPECT_EQ(source.settles, 1);
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3E90u));
    source.Release(X);
    clock.AdvanceMs(80);
    loop.Pass();
    EXPECT_THAT(host.entries, ElementsAre("62(80)"));
    EXPECT_EQ(host.closes, 0);
    // The latch works again for the loop itself.
    source.Tap(Z);
    loop.Pass();
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3E90u, 0x3E90u, 0x7F3C90u));
}

TEST_F(LoopFixture, AModalDialogSeenBetweenPassesForgetsItsKeysToo) {
    recorder.SetRecordingOn(true);
    // No pass runs while a modal dialog runs its own event loop; the driver
    // tells the loop what it saw.
    host.ownUi = true;
    for (int vk : {Q, 87, 69, 82, 84, 89}) source.Tap(vk);  // "qwerty"
    loop.NoteOwnUi();
    host.ownUi = false;
    loop.Pass();
    EXPECT_THAT(sys.sent, IsEmpty());
    EXPECT_THAT(host.entries, IsEmpty());
    // Nothing was seen: nothing is forgotten.
    loop.NoteOwnUi();
    source.Tap(Z);
    loop.Pass();
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u));
    EXPECT_EQ(source.settles, 1);
}

TEST_F(LoopFixture, EscThatClosedOurDialogEndsNothingUntilPressedAgain) {
    host.ownUi = true;
    source.Press(kVkEscape);
    loop.NoteOwnUi();
    host.ownUi = false;
    // Still held when the dialog has closed.
    for (int i = 0; i < 3; ++i) loop.Pass();
    EXPECT_EQ(host.closes, 0);
    source.Release(kVkEscape);
    loop.Pass();
    EXPECT_EQ(host.closes, 0);
    source.Tap(kVkEscape);  // pressed in the main window or another application
    loop.Pass();
    EXPECT_EQ(host.closes, 1);
}

}  // namespace
}  // namespace velkaro

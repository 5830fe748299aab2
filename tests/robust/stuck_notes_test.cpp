// No note the instrument starts is left sounding once every key is up:
// random sequences of key presses and releases, octave changes, focus moves,
// key-catching switches, device switches and mouse presses on the on-screen
// keys drive the keyboard loop, then everything is let go and what every
// device heard is checked.
#include <gtest/gtest.h>

#include <bitset>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "midi/DeviceMenu.h"
#include "midi/ShortMessage.h"
#include "performance/KeyMap.h"
#include "performance/KeyLights.h"
#include "performance/MouseKeys.h"
#include "performance/PollingLoop.h"
#include "performance/Recorder.h"
#include "tests/fakes/Fakes.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;

enum class Focus { Slider, Notes, Editor, Other };

class Host final : public LoopWindow, public OwnUi, public RecordedMelody {
public:
    Focus focus = Focus::Other;
    std::vector<std::string> entries;

    bool EditorsFocused() override { return focus == Focus::Editor; }
    bool NotesFocused() override { return focus == Focus::Notes; }
    void FocusOctaveSlider() override { focus = Focus::Slider; }
    void FocusNotes() override { focus = Focus::Notes; }
    void RequestClose() override {}
    bool HasKeyboard() override { return false; }
    void AppendEntry(const std::string& e) override { entries.push_back(e); }
    void SelectLastEntry() override {}
    void MakeLastEntryCurrent() override {}
    void DeleteCurrent() override {
        if (!entries.empty()) entries.pop_back();
    }
};

// The instrument's keyboard side over a recording MIDI system with two
// devices, as the window wires it.
struct Instrument {
    RunSignal run;
    KeyStateTable keys;
    RecordingMidiSystem sys;
    MidiOutput out{sys};
    DeviceMenu menu{out};
    FakeKeySource source;
    FakeClock clock;
    Host host;
    KeyLights lights{keys};
    Recorder recorder{host};
    PollingLoop loop{run, keys, out, source, clock, host, host, host, lights, recorder};
    MouseKeys mouse{keys, out, clock, lights, host, recorder};
    int mouseVk = -1;  // the on-screen key the mouse holds

    Instrument() {
        sys.names = {std::string("Synth"), std::string("Port")};
        BuildKeyMap(keys, keys.CurrentOctave);
        menu.BuildAndOpenDefault();
        menu.FillDeviceNames();
        loop.Start();
        loop.Pass();
    }
    void Octave(int octave) {  // TrackBar1Change
        BuildKeyMap(keys, octave);
    }
    void Pass(int ms) {
        clock.AdvanceMs(ms);
        loop.Pass();
    }
    void MouseUp() {
        if (mouseVk < 0) return;
        mouse.Up(mouseVk);
        mouseVk = -1;
    }
    // Every key up, the mouse released, and a few passes.
    void LetGo() {
        source.down.clear();
        MouseUp();
        for (int i = 0; i < 3; ++i) Pass(10);
    }
};

// The notes each device was left sounding, from the words it received.
std::map<int, std::bitset<128>> Sounding(const RecordingMidiSystem& sys) {
    std::map<int, std::bitset<128>> sounding;
    for (const SentWord& s : sys.sent) {
        if ((s.word & 0xF0) != kNoteOn) continue;
        const int note = (s.word >> 8) & 0x7F;
        sounding[s.device].set(note, ((s.word >> 16) & 0x7F) != 0);
    }
    return sounding;
}

std::string Describe(const std::map<int, std::bitset<128>>& sounding) {
    std::ostringstream text;
    for (const auto& [device, notes] : sounding)
        for (int n = 0; n < 128; ++n)
            if (notes.test(n)) text << " note " << n << " on device " << device << ";";
    return text.str();
}

bool NoneSounding(const std::map<int, std::bitset<128>>& sounding) {
    for (const auto& entry : sounding)
        if (entry.second.any()) return false;
    return true;
}

std::vector<int> PlayableKeys() {
    std::vector<int> vks;
    for (const KeyBinding& b : kKeyBindings) vks.push_back(b.vk);
    vks.push_back(kVkShift);
    vks.push_back(kVkDelete);
    return vks;
}

// Runs one random sequence; returns what it did, step by step.
std::string RunSequence(Instrument& in, uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    const std::vector<int> vks = PlayableKeys();
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::ostringstream log;
    int playing = 0;  // steps left of a playback, during which no pass runs
    int lastMouseVk = kKeyBindings[0].vk;
    for (int s = 0; s < steps; ++s) {
        const int what = pick(100);
        if (what < 30) {
            const int vk = vks[pick(static_cast<int>(vks.size()))];
            in.source.Press(vk);
            log << "press " << vk << "; ";
        } else if (what < 55) {
            if (in.source.down.empty()) continue;
            auto it = in.source.down.begin();
            std::advance(it, pick(static_cast<int>(in.source.down.size())));
            log << "release " << *it << "; ";
            in.source.Release(*it);
        } else if (what < 63) {
            const int octave = 1 + pick(9);
            log << "octave " << octave << "; ";
            in.Octave(octave);
        } else if (what < 70) {
            const Focus focus = static_cast<Focus>(pick(4));
            log << "focus " << static_cast<int>(focus) << "; ";
            in.host.focus = focus;
        } else if (what < 75) {
            in.loop.SetCatchKeysOn(!in.loop.CatchKeysOn());
            log << "catching " << in.loop.CatchKeysOn() << "; ";
        } else if (what < 80) {
            const size_t item = static_cast<size_t>(pick(static_cast<int>(in.menu.items().size())));
            // Now and then the device will not open.
            in.sys.failingOpens.clear();
            if (pick(4) == 0) in.sys.failingOpens.insert(in.menu.items()[item].tag);
            log << "device " << item << (in.sys.failingOpens.empty() ? "" : " (fails)") << "; ";
            in.menu.Switch(item, 0);
        } else if (what < 88) {
            if (in.mouseVk >= 0) {
                log << "mouse up " << in.mouseVk << "; ";
                in.MouseUp();
            } else {
                // Often the same key again.
                in.mouseVk = pick(2) ? lastMouseVk : kKeyBindings[static_cast<size_t>(pick(36))].vk;
                lastMouseVk = in.mouseVk;
                log << "mouse down " << in.mouseVk << "; ";
                in.mouse.Down(in.mouseVk);
            }
        } else if (what < 92) {
            in.recorder.SetRecordingOn(!in.recorder.RecordingOn());
        } else if (what < 97 && playing == 0) {
            // A playback or a dialog: the window's messages (the mouse, the
            // octave slider, the device menu) go on, the loop does not run.
            playing = 1 + pick(10);
            log << "playing " << playing << " steps; ";
        }
        if (playing > 0) {
            --playing;
            continue;
        }
        const int passes = pick(3);
        for (int p = 0; p < passes; ++p) in.Pass(pick(60));
    }
    return log.str();
}

TEST(StuckNotes, NoneAfterRandomPlaying) {
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        Instrument in;
        const std::string steps = RunSequence(in, seed, 80);
        in.LetGo();
        const auto sounding = Sounding(in.sys);
        ASSERT_TRUE(NoneSounding(sounding))
            << "seed " << seed << " left" << Describe(sounding) << "\nafter: " << steps;
        ASSERT_FALSE(in.out.AnySounding()) << "seed " << seed;
    }
}

// The ways a note used to be left sounding, and the rules that stay: a key
// that is up silences the note it is bound to now; a release records the
// key's note of the moment.
TEST(StuckNotes, KeyOrMouseHeldWhileTheOctaveMoves) {
    constexpr int Z = 90, Q = 81;
    struct Case {
        const char* name;
        bool mouse;
        int octave;
        bool silencedWhileHeld;  // at the first pass after the move
    } cases[] = {
        // No key is bound to 60 any more: the held key keeps its note until
        // it is let go.
        {"key held, octave 5 to 9", false, 9, false},
        {"key held, octave 5 to 1", false, 1, false},
        // The octave change ends the mouse's hold: the next pass silences.
        {"mouse held, octave 5 to 9", true, 9, true},
        // Q, up and now bound to 60, silences it.
        {"key held, octave 5 to 6", false, 6, true},
        {"mouse held, octave 5 to 6", true, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument in;
        in.recorder.SetRecordingOn(true);
        in.sys.clear();
        if (c.mouse)
            in.mouse.Down(Z);
        else
            in.source.Press(Z);
        in.Pass(100);
        in.Octave(c.octave);
        in.Pass(100);
        EXPECT_EQ(in.out.IsSounding(60), !c.silencedWhileHeld);
        in.Pass(100);
        if (c.mouse)
            in.mouse.Up(Z);
        else
            in.source.Release(Z);
        in.Pass(10);
        EXPECT_TRUE(NoneSounding(Sounding(in.sys))) << Describe(Sounding(in.sys));
        // One note-on and one note-off for 60, nothing else.
        EXPECT_EQ(in.sys.words(), (std::vector<uint32_t>{PackShortMessage(127, 60, kNoteOn),
                                                          PackShortMessage(0, 60, kNoteOn)}));
        // The entry carries the key's note of the moment and the whole time
        // it was held.
        ASSERT_EQ(in.host.entries.size(), 1u);
        EXPECT_EQ(in.host.entries[0], std::to_string(c.octave * 12) + (c.mouse ? "(300)" : "(210)"));
    }
    // A key that plays the old note again keeps it sounding when the first
    // key is let go, and silences it itself.
    Instrument in;
    in.source.Press(Z);
    in.Pass(10);
    in.Octave(6);
    in.Pass(10);  // Q, up and bound to 60, silences it
    in.source.Press(Q);
    in.Pass(10);
    in.source.Release(Z);
    in.Pass(10);
    EXPECT_TRUE(in.out.IsSounding(60));
    in.source.Release(Q);
    in.Pass(10);
    EXPECT_TRUE(NoneSounding(Sounding(in.sys))) << Describe(Sounding(in.sys));
}

}  // namespace
}  // namespace velkaro

// The chosen MIDI input plays through the one output on the first channel,
// shows on the keys, records finished notes, and lets go of what it holds
// when it closes, switches or goes away; its device list is read anew at
// every opening, as the output's is.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "midi/ChannelMessage.h"
#include "midi/DeviceMenu.h"
#include "midi/EchoGuard.h"
#include "midi/MidiOutput.h"
#include "performance/InputMenu.h"
#include "performance/InputPlayer.h"
#include "performance/KeyLights.h"
#include "performance/KeyMap.h"
#include "performance/PollingLoop.h"
#include "performance/Recorder.h"
#include "tests/fakes/Fakes.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;
using Bytes = std::vector<uint8_t>;

constexpr int kZ = 90;  // note 60 at octave 5

struct InputFixture : ::testing::Test {
    RecordingMidiSystem midi;
    MidiOutput out{midi};
    FakeMidiInputs inputs;
    KeyStateTable keys;
    KeyLights lights{keys};
    std::vector<std::pair<int, bool>> shown;  // (vk, pressed) as told
    AppendingHost host;
    Recorder recorder{host};
    FakeClock clock;
    FakeKeySource source;
    RunSignal run;
    PollingLoop loop{run, keys, out, source, clock, host, host, host, lights, recorder};
    InputPlayer player{inputs, out, keys, lights, recorder, clock};
    InputMenu menu{player};

    void SetUp() override {
        BuildKeyMap(keys, 5);
        lights.SetShow([this](int vk, bool pressed) { shown.emplace_back(vk, pressed); });
        inputs.names = {"Keys:out", "Pads:out"};
        ASSERT_TRUE(out.Open(0));
        ASSERT_TRUE(player.Open("Keys:out"));
    }
    // The keyboard plays one message; the window's thread then plays it.
    void Play(Bytes bytes) {
        ASSERT_TRUE(inputs.Play(std::move(bytes)));
        player.Drain();
    }
};

struct PassRow {
    const char* what;
    std::vector<Bytes> played;
    std::vector<uint32_t> sent;
};

TEST_F(InputFixture, WhatArrivesPlaysOnTheFirstChannel) {
    const PassRow rows[] = {
        {"a note with its velocity, from any channel",
         {{0x93, 60, 80}, {0x83, 60, 64}},
         {0x503C90, 0x003C90}},
        {"a note-on with velocity 0 releases", {{0x90, 62, 1}, {0x90, 62, 0}}, {0x013E90, 0x003E90}},
        {"sustain and modulation", {{0xB5, 64, 127}, {0xB0, 1, 64}}, {0x7F40B0, 0x4001B0}},
        {"program change, channel pressure, pitch bend",
         {{0xC2, 5}, {0xD1, 48}, {0xE0, 0, 96}},
         {0x05C0, 0x30D0, 0x6000E0}},
        {"system exclusive, clock, active sensing and start play nothing",
         {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0xF8}, {0xFE}, {0xFA}},
         {}},
        {"stray data, truncated messages, polyphonic pressure play nothing",
         {{0x3C, 0x40}, {0x90, 60}, {0xC0}, {0xA0, 60, 40}},
         {}},
        {"a release of a note not pressed here sends nothing", {{0x80, 67, 0}}, {}},
        {"data bytes above 127 are not sent", {{0x90, 200, 100}, {0xB0, 7, 128}}, {}},
    };
    for (const PassRow& row : rows) {
        SCOPED_TRACE(row.what);
        midi.clear();
        for (const Bytes& bytes : row.played) Play(bytes);
        EXPECT_EQ(midi.words(), row.sent);
    }
}

TEST_F(InputFixture, HeldNotesShowOnTheKeysAndAreRecordedAtTheirRelease) {
    recorder.SetRecordingOn(true);
    Play({0x90, 60, 100});
    EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{kZ, true}}));
    clock.AdvanceMs(250);
    Play({0x90, 100, 90});  // outside the 36 keys: no key, but recorded
    clock.AdvanceMs(50);
    Play({0x80, 60, 0});
    clock.AdvanceMs(125);
    Play({0x80, 100, 0});
    EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{kZ, true}, {kZ, false}}));
    EXPECT_EQ(host.entries, (std::vector<std::string>{"60(300)", "100(175)"}));
    EXPECT_EQ(host.focusMoves, 0);

    recorder.SetRecordingOn(false);
    Play({0x90, 62, 100});
    Play({0x80, 62, 0});
    EXPECT_EQ(host.entries.size(), 2u);
}

// The PC keyboard and the MIDI keyboard hold one note: it sounds until the
// last of them lets go.
TEST_F(InputFixture, ANoteHeldByKeysAndInputIsSilencedWhenTheLastLetsGo) {
    struct Row {
        const char* what;
        bool inputLetsGoFirst;
    };
    for (const Row row : {Row{"input first", true}, Row{"PC key first", false}}) {
        SCOPED_TRACE(row.what);
        loop.Pass();  // arms the keys
        midi.clear();
        source.Press(kZ);
        loop.Pass();
        Play({0x90, 60, 70});
        const std::function<void()> letGoInput = [&] { Play({0x80, 60, 0}); };
        const std::function<void()> letGoKey = [&] {
            source.Release(kZ);
            loop.Pass();
        };
        (row.inputLetsGoFirst ? letGoInput : letGoKey)();
        loop.Pass();
        EXPECT_TRUE(out.IsSounding(60));
        (row.inputLetsGoFirst ? letGoKey : letGoInput)();
        loop.Pass();
        EXPECT_FALSE(out.IsSounding(60));
        EXPECT_EQ(midi.words(), (std::vector<uint32_t>{0x7F3C90, 0x463C90, 0x003C90}));
        EXPECT_FALSE(lights.Pressed(kZ));
    }
}

// However the input stops, what it held is let go: silenced, its keys
// raised, recorded with the time held so far; a held pedal and a bend are
// let go too.
TEST_F(InputFixture, NotesStillHeldAreReleasedWhenTheInputClosesSwitchesOrVanishes) {
    struct Row {
        const char* what;
        void (*stop)(InputFixture&);
        std::string openAfter;
    };
    const Row rows[] = {
        {"closed with \"none\"", [](InputFixture& f) { f.menu.Choose(0); }, ""},
        {"switched to another port", [](InputFixture& f) { f.menu.Choose(2); }, "Pads:out"},
        {"the port goes away",
         [](InputFixture& f) {
             f.inputs.names = {"Pads:out"};
             EXPECT_TRUE(f.player.CloseIfGone());
         },
         ""},
        {"the port is gone when the submenu opens",
         [](InputFixture& f) {
             f.inputs.names = {"Pads:out"};
             f.menu.Refresh();
         },
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        inputs.names = {"Keys:out", "Pads:out"};
        menu.Refresh();
        ASSERT_TRUE(menu.Choose(1));
        recorder.SetRecordingOn(true);
        host.entries.clear();
        Play({0x90, 60, 100});
        Play({0x90, 64, 100});
        Play({0xB0, 64, 127});
        Play({0xE0, 0, 100});
        clock.AdvanceMs(40);
        // Arrived, not yet played when the input stops: it still plays.
        ASSERT_TRUE(inputs.Play({0x80, 64, 0}));
        midi.clear();
        row.stop(*this);
        EXPECT_EQ(midi.words(), (std::vector<uint32_t>{0x004090, 0x003C90, 0x0040B0, 0x4000E0}));
        EXPECT_EQ(host.entries, (std::vector<std::string>{"64(40)", "60(40)"}));
        EXPECT_FALSE(lights.Pressed(kZ));
        EXPECT_EQ(player.port(), row.openAfter);
        EXPECT_EQ(inputs.openPort, row.openAfter);
        EXPECT_FALSE(player.CloseIfGone());
        if (!row.openAfter.empty()) player.Close();
    }
}

// A burst from the port's thread while the window's thread plays: all of
// it, in order.
TEST_F(InputFixture, ABurstFromThePortsThreadArrivesWholeAndInOrder) {
    constexpr int kEvents = 1000;
    std::vector<uint32_t> expected;
    for (int i = 0; i < kEvents; ++i)
        expected.push_back(0xB0u + static_cast<uint32_t>(20 + i / 128) * 256u +
                           static_cast<uint32_t>(i % 128) * 65536u);
    midi.clear();
    std::atomic<bool> done{false};
    std::thread keyboard([&] {
        for (int i = 0; i < kEvents; ++i)
            inputs.Play({0xB0, static_cast<uint8_t>(20 + i / 128), static_cast<uint8_t>(i % 128)});
        done = true;
    });
    while (!done) player.Drain();  // the window's thread plays as the burst goes on
    keyboard.join();
    player.Drain();
    EXPECT_EQ(midi.words(), expected);
}

TEST_F(InputFixture, TheInputMenuListsNoneFirstAndFollowsThePorts) {
    player.Close();
    inputs.log.clear();
    const auto captions = [&] {
        std::vector<std::pair<std::string, bool>> c;
        for (const InputMenu::Item& item : menu.items()) c.emplace_back(item.caption, item.checked);
        return c;
    };
    using C = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(captions(), (C{{"", true}}));  // before the first opening

    menu.Refresh();
    EXPECT_EQ(captions(), (C{{"", true}, {"Keys:out", false}, {"Pads:out", false}}));
    ASSERT_TRUE(menu.Choose(2));
    EXPECT_EQ(inputs.log, (std::vector<std::string>{"open Pads:out"}));
    EXPECT_EQ(captions(), (C{{"", false}, {"Keys:out", false}, {"Pads:out", true}}));

    // A port that came later is listed; the open one stays checked.
    inputs.names = {"Drums:out", "Keys:out", "Pads:out"};
    menu.Refresh();
    EXPECT_EQ(captions(), (C{{"", false}, {"Drums:out", false}, {"Keys:out", false}, {"Pads:out", true}}));

    // Names alike up to the caption's length: apart in the menu, and each
    // opens its own port.
    const std::string one = "Synth number 1 of the studio rack:out";
    const std::string two = "Synth number 2 of the studio rack:out";
    inputs.names = {one, two};
    menu.Refresh();
    EXPECT_EQ(inputs.openPort, "");  // Pads:out went away
    ASSERT_EQ(menu.items().size(), 3u);
    EXPECT_NE(menu.items()[1].caption, menu.items()[2].caption);
    for (size_t k : {1u, 2u}) {
        ASSERT_TRUE(menu.Choose(k));
        EXPECT_EQ(inputs.openPort, k == 1 ? one : two);
    }

    // One that won't open leaves no input open.
    inputs.failingOpens = {one};
    EXPECT_FALSE(menu.Choose(1));
    EXPECT_EQ(inputs.openPort, "");
    EXPECT_EQ(player.port(), "");
    EXPECT_TRUE(menu.items()[0].checked);
    ASSERT_TRUE(menu.Choose(2));
    ASSERT_TRUE(menu.Choose(0));
    EXPECT_EQ(inputs.openPort, "");
    EXPECT_EQ(captions()[0], (std::pair<std::string, bool>{"", true}));
}

// A port that gives back what the output sends, some milliseconds later
// (ALSA's "Midi Through" at once, a JACK connection a few periods on): the
// input joined to the output. Whatever starts it, the echoes play nothing,
// the input is closed at the second one and said to be a loop, and every
// note that went out is released.
struct EchoLoopFixture : InputFixture {
    std::vector<Bytes> inFlight;  // sent, not yet back
    std::vector<std::string> loops;
    int64_t latencyMs = 0;
    int echoed = 0;  // a port that has echoed this much gives up (a loop not broken)

    void SetUp() override {
        InputFixture::SetUp();
        inputs.names = {"Keys:out", "Loop:0"};
        player.SetLoopListener([this](const InputPlayer::Loop& loop) { loops.push_back(loop.port); });
        midi.onSend = [this](uint32_t word) {
            if (inputs.openPort != "Loop:0" || ++echoed > 1000) return;
            unsigned char bytes[3];
            const Bytes message(bytes, bytes + ShortMessageBytes(word, bytes));
            if (latencyMs == 0)
                inputs.Play(message);  // back at once, even amid the playing
            else
                inFlight.push_back(message);
        };
        ASSERT_TRUE(player.Open("Loop:0"));
    }
    // Lets what is under way come back and be played, round after round,
    // until nothing more is (a loop that never stops fails here).
    void Settle() {
        for (int round = 0; round < 100; ++round) {
            player.Drain();
            if (inFlight.empty()) return;
            clock.AdvanceMs(latencyMs);
            for (const Bytes& message : std::exchange(inFlight, {})) inputs.Play(message);
        }
        ADD_FAILURE() << "the messages still go round";
    }
    void PressAndReleaseZ() {
        loop.Pass();  // arms the keys
        source.Press(kZ);
        loop.Pass();
        Settle();
        clock.AdvanceMs(150);
        source.Release(kZ);
        loop.Pass();
        Settle();
    }
};

TEST_F(EchoLoopFixture, AnInputJoinedToTheOutputIsClosedAtItsSecondEchoWithNothingLeftSounding) {
    struct Row {
        const char* what;
        int64_t latencyMs;
        void (*play)(EchoLoopFixture&);
        std::vector<uint32_t> sent;
    };
    const Row rows[] = {
        {"a PC key, back at once", 0, [](EchoLoopFixture& f) { f.PressAndReleaseZ(); }, {0x7F3C90, 0x003C90}},
        {"a PC key, back 20 ms later", 20, [](EchoLoopFixture& f) { f.PressAndReleaseZ(); }, {0x7F3C90, 0x003C90}},
        {"the last echo before the window closes", EchoGuard::kWindowNs / 1'000'000,
         [](EchoLoopFixture& f) { f.PressAndReleaseZ(); }, {0x7F3C90, 0x003C90}},
        {"a chord from the playback, released after the loop is found", 5,
         [](EchoLoopFixture& f) {
             f.out.SendNote(60, 127);
             f.out.SendNote(64, 127);
             f.Settle();
             EXPECT_EQ(f.player.port(), "");
             f.out.SendNote(60, 0);
             f.out.SendNote(64, 0);
             f.Settle();
         },
         {0x7F3C90, 0x7F4090, 0x003C90, 0x004090}},
        {"an instrument chosen, then a PC key", 0,
         [](EchoLoopFixture& f) {
             f.out.SendProgramChange(5);
             f.Settle();
             EXPECT_EQ(f.player.port(), "Loop:0");
             f.PressAndReleaseZ();
         },
         {0x05C0, 0x7F3C90, 0x003C90}},
        {"a keyboard connected to the same port too, then a PC key", 3,
         [](EchoLoopFixture& f) {
             f.inputs.Play({0x90, 62, 90});  // the keyboard's note goes out once
             f.Settle();
             EXPECT_EQ(f.player.port(), "Loop:0");
             f.PressAndReleaseZ();
         },
         // The keyboard's held note is let go as the input closes.
         {0x5A3E90, 0x7F3C90, 0x003E90, 0x003C90}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(player.Open("Loop:0"));
        latencyMs = row.latencyMs;
        midi.clear();
        loops.clear();
        row.play(*this);
        EXPECT_EQ(midi.words(), row.sent);
        EXPECT_EQ(loops, std::vector<std::string>{"Loop:0"});
        EXPECT_EQ(player.port(), "");
        EXPECT_EQ(inputs.openPort, "");
        EXPECT_FALSE(out.AnySounding());
        EXPECT_FALSE(keys.InputHolds(60) || keys.InputHolds(62));
        int ons = 0, releases = 0;
        for (uint32_t word : midi.words())
            if ((word & 0xF0) == 0x90) ++((word >> 16) ? ons : releases);
        EXPECT_EQ(ons, releases);
        // Idle from now on: what is sent goes out once and no more.
        midi.clear();
        out.SendNote(67, 100);
        Settle();
        EXPECT_EQ(midi.words(), std::vector<uint32_t>{0x644390});
        out.SendNote(67, 0);
        EXPECT_EQ(loops.size(), 1u);
    }
}

// A keyboard on another port while the output sends on its own: nothing it
// plays is taken for the output's, however close to it.
TEST_F(InputFixture, AKeyboardOnAnotherPortLosesNothingBesideWhatTheOutputSends) {
    struct Row {
        const char* what;
        // ms to wait before, then what the keyboard plays (empty: a PC key
        // goes down; {0}: it comes up).
        std::vector<std::pair<int64_t, Bytes>> steps;
        std::vector<uint32_t> sent;
    };
    const Bytes zDown{}, zUp{0};
    const Row rows[] = {
        {"fast repeated notes of one velocity",
         {{0, {0x90, 60, 80}}, {30, {0x80, 60, 64}}, {30, {0x90, 60, 80}}, {30, {0x80, 60, 64}},
          {30, {0x90, 60, 80}}, {30, {0x80, 60, 64}}},
         {0x503C90, 0x003C90, 0x503C90, 0x003C90, 0x503C90, 0x003C90}},
        {"repeated notes released by velocity 0, some arriving together",
         {{0, {0x90, 62, 64}}, {0, {0x90, 62, 0}}, {0, {0x90, 62, 64}}, {20, {0x90, 62, 0}},
          {20, {0x90, 62, 64}}, {20, {0x90, 62, 0}}},
         {0x403E90, 0x003E90, 0x403E90, 0x003E90, 0x403E90, 0x003E90}},
        {"the note a PC key plays, with another velocity",
         {{0, zDown}, {5, {0x90, 60, 100}}, {5, {0x80, 60, 0}}, {5, zUp}},
         {0x7F3C90, 0x643C90, 0x003C90}},
        {"the note and velocity a PC key plays, on another channel",
         {{0, zDown}, {5, {0x92, 60, 127}}, {5, {0x82, 60, 0}}, {5, zUp}},
         {0x7F3C90, 0x7F3C90, 0x003C90}},
        {"the note and velocity a PC key played, once the window has passed",
         {{0, zDown}, {0, zUp}, {EchoGuard::kWindowNs / 1'000'000 + 1, {0x90, 60, 127}},
          {5, {0x80, 60, 0}}},
         {0x7F3C90, 0x003C90, 0x7F3C90, 0x003C90}},
        {"a chord played again",
         {{0, {0x90, 60, 90}}, {0, {0x90, 64, 90}}, {40, {0x80, 60, 0}}, {0, {0x80, 64, 0}},
          {40, {0x90, 60, 90}}, {0, {0x90, 64, 90}}, {40, {0x80, 60, 0}}, {0, {0x80, 64, 0}}},
         {0x5A3C90, 0x5A4090, 0x003C90, 0x004090, 0x5A3C90, 0x5A4090, 0x003C90, 0x004090}},
    };
    std::vector<std::string> loops;
    player.SetLoopListener([&](const InputPlayer::Loop& loop) { loops.push_back(loop.port); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        loop.Pass();  // arms the keys
        midi.clear();
        for (const auto& [waitMs, bytes] : row.steps) {
            clock.AdvanceMs(waitMs);
            if (bytes == zDown || bytes == zUp) {
                (bytes == zDown) ? source.Press(kZ) : source.Release(kZ);
                loop.Pass();
            } else {
                ASSERT_TRUE(inputs.Play(bytes));
                if (waitMs > 0 || &bytes == &row.steps.back().second) player.Drain();
            }
        }
        player.Drain();
        EXPECT_EQ(midi.words(), row.sent);
        EXPECT_FALSE(out.AnySounding());
        EXPECT_EQ(player.port(), "Keys:out");
        clock.AdvanceMs(1000);
    }
    EXPECT_TRUE(loops.empty());
}

// The rule on its own: which arrival is the output's own coming back.
TEST(EchoGuardRule, TakesTheOldestSentMessageBackWithinTheWindowAndNothingElse) {
    using V = EchoGuard::Verdict;
    constexpr int64_t ms = 1'000'000;
    struct Step {
        bool sent;  // else arrived
        int64_t atMs;
        Bytes bytes;
        V verdict = V::Play;  // for an arrival
    };
    struct Row {
        const char* what;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"a release may come back as a note-off of any velocity",
         {{true, 0, {0x90, 60, 0}}, {false, 1, {0x80, 60, 64}, V::Echo}}},
        {"what comes back first is what was sent first; two in a row are a loop",
         {{true, 0, {0x90, 60, 9}}, {true, 0, {0xB0, 7, 100}}, {false, 1, {0x90, 60, 9}, V::Echo},
          {false, 1, {0xB0, 7, 100}, V::Loop}}},
        {"out of order is no echo, and what was sent before it stops waiting",
         {{true, 0, {0x90, 60, 9}}, {true, 0, {0xB0, 7, 100}}, {false, 1, {0xB0, 7, 100}},
          {false, 1, {0x90, 60, 9}}}},
        {"arrived before it was sent", {{true, 5, {0xC0, 3}}, {false, 4, {0xC0, 3}}}},
        {"something else said about the same key since",
         {{true, 0, {0x90, 60, 9}}, {true, 0, {0x90, 64, 9}}, {true, 0, {0x90, 60, 0}},
          {false, 0, {0x80, 60, 0}}, {false, 0, {0x90, 60, 9}}, {false, 1, {0x90, 64, 9}, V::Echo}}},
        {"older than the window",
         {{true, 0, {0xD0, 40}}, {false, EchoGuard::kWindowNs / ms + 1, {0xD0, 40}}}},
        {"another channel, another value",
         {{true, 0, {0xE0, 0, 70}}, {false, 1, {0xE1, 0, 70}}, {false, 1, {0xE0, 1, 70}}}},
        {"each sent message comes back once; a message played between resets the count",
         {{true, 0, {0x90, 60, 9}}, {false, 1, {0x90, 60, 9}, V::Echo}, {false, 2, {0x90, 60, 9}},
          {true, 3, {0x90, 60, 9}}, {false, 4, {0x90, 60, 9}, V::Echo}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EchoGuard guard;
        for (const Step& step : row.steps) {
            const int64_t ns = 1'000 * ms + step.atMs * ms;
            if (step.sent) {
                guard.Sent(step.bytes[0] + (step.bytes[1] << 8) + (step.bytes.size() > 2 ? step.bytes[2] << 16 : 0),
                           ns);
            } else {
                EXPECT_EQ(guard.Arrived(step.bytes.data(), step.bytes.size(), ns), step.verdict)
                    << int(step.bytes[0]) << " at " << step.atMs;
            }
        }
    }
}

// The output-device list read anew: the mapper first, then the devices in
// id order; the chosen device stays checked wherever it moves, while it is
// listed.
TEST(DeviceMenuRefresh, ReadsTheDevicesAnewAndKeepsTheChosenOneChecked) {
    RecordingMidiSystem midi;
    midi.names = {std::string("Synth"), std::string("Port B")};
    MidiOutput out(midi);
    DeviceMenu menu(out);
    ASSERT_TRUE(menu.BuildAndOpenDefault());
    menu.FillDeviceNames();
    const auto state = [&] {
        std::vector<std::tuple<std::string, int, bool>> s;
        for (const DeviceMenu::Item& item : menu.items())
            s.emplace_back(item.caption, item.tag, item.checked);
        return s;
    };
    using S = std::vector<std::tuple<std::string, int, bool>>;

    menu.Refresh();
    EXPECT_EQ(state(), (S{{"Test Mapper", -1, true}, {"Synth", 0, false}, {"Port B", 1, false}}));
    ASSERT_TRUE(menu.Switch(2, 0));

    midi.names = {std::string("Synth"), std::string("New port"), std::string("Port B")};
    menu.Refresh();
    EXPECT_EQ(
        state(),
        (S{{"Test Mapper", -1, false}, {"Synth", 0, false}, {"New port", 1, false}, {"Port B", 2, true}}));
    midi.clear();
    ASSERT_TRUE(menu.Switch(2, 0));
    EXPECT_EQ(midi.log, (std::vector<std::string>{"close 1", "open 1"}));

    midi.names = {std::string("Synth")};  // the chosen port is gone
    menu.Refresh();
    EXPECT_EQ(state(), (S{{"Test Mapper", -1, false}, {"Synth", 0, false}}));
    midi.names = {std::string("Synth"), std::string("New port")};  // and back
    menu.Refresh();
    EXPECT_EQ(state(), (S{{"Test Mapper", -1, false}, {"Synth", 0, false}, {"New port", 1, true}}));
}

}  // namespace
}  // namespace velkaro

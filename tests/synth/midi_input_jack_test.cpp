// The MIDI input and the device lists on a private JACK server (dummy
// backend): test clients play into the chosen input, and what the output
// sends is recorded by another client (or by a recording stand-in where
// only the order counts).
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "midi/MidiOutput.h"
#include "midi/PlatformMidi.h"
#include "performance/InputMenu.h"
#include "performance/InputPlayer.h"
#include "performance/KeyLights.h"
#include "performance/KeyMap.h"
#include "performance/Recorder.h"
#include "tests/InputRig.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/Wait.h"
#include "tests/synth/JackTest.h"

namespace velkaro {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;
using testing::JackServer;
using testing::MidiSink;
using testing::MidiSource;
using testing::MidiThrough;

constexpr int kVkZ = 90;  // note 60 at octave 5
constexpr int kVkC = 67;  // note 64

using testing::SpinUntil;

using Rig = testing::InputRig;

class JackInput : public testing::JackServerTest {};

TEST_F(JackInput, AKeyboardsNotesSoundWithTheirVelocitiesShowOnTheKeysAndAreRecorded) {
    MidiSink recording(server(), "velkaro-recording");
    MidiSource keyboard(server(), "velkaro-keyboard");
    ASSERT_TRUE(recording.ok() && keyboard.ok());
    auto outputs = CreatePlatformMidiSystem();
    auto inputs = CreatePlatformMidiInputs();
    Rig rig(*outputs, *inputs);
    ASSERT_TRUE(rig.OpenOutput("velkaro-recording:in"));
    rig.recorder.SetRecordingOn(true);
    ASSERT_TRUE(rig.player.Open("velkaro-keyboard:out"));

    keyboard.play({{0x92, 60, 90}});
    ASSERT_TRUE(SpinUntil([&] { return rig.lights.Pressed(kVkZ); }));
    std::this_thread::sleep_for(200ms);
    keyboard.play({{0x82, 60, 30},
                   {0xB1, 64, 127},
                   {0xF8},
                   {0xB1, 64, 0},
                   {0xFE},
                   {0xE0, 0, 80},
                   {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
                   {0xD0, 40},
                   {0xC0, 7}});
    ASSERT_TRUE(SpinUntil([&] { return !rig.lights.Pressed(kVkZ); }));
    EXPECT_EQ(recording.waitFor(7), (std::vector<Bytes>{{0x90, 60, 90},
                                                        {0x90, 60, 0},
                                                        {0xB0, 64, 127},
                                                        {0xB0, 64, 0},
                                                        {0xE0, 0, 80},
                                                        {0xD0, 40},
                                                        {0xC0, 7}}));
    EXPECT_EQ(rig.shown, (std::vector<std::pair<int, bool>>{{kVkZ, true}, {kVkZ, false}}));
    ASSERT_EQ(rig.host.entries.size(), 1u);
    // Held some 200 ms, give or take the server's periods (and a busy
    // machine's late wake-ups).
    const int heldMs = std::stoi(rig.host.entries[0].substr(3));
    EXPECT_EQ(rig.host.entries[0].substr(0, 3), "60(");
    EXPECT_GE(heldMs, 190);
    EXPECT_LE(heldMs, 1000);
}

// However the input stops, the note it holds is silenced on the output.
TEST_F(JackInput, NothingIsLeftSoundingWhenTheInputClosesSwitchesOrItsClientGoes) {
    struct Row {
        const char* what;
        std::function<void(Rig&, std::unique_ptr<MidiSource>&)> stop;
    };
    const Row rows[] = {
        {"closed", [](Rig& rig, std::unique_ptr<MidiSource>&) { rig.player.Close(); }},
        {"switched", [](Rig& rig, std::unique_ptr<MidiSource>&) { rig.player.Open("velkaro-pads:out"); }},
        {"its client goes",
         [](Rig& rig, std::unique_ptr<MidiSource>& keyboard) {
             keyboard.reset();
             EXPECT_TRUE(SpinUntil([&] { return rig.player.CloseIfGone(); }));
         }},
    };
    MidiSource pads(server(), "velkaro-pads");
    ASSERT_TRUE(pads.ok());
    auto outputs = CreatePlatformMidiSystem();
    auto inputs = CreatePlatformMidiInputs();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MidiSink recording(server(), "velkaro-recording");
        auto keyboard = std::make_unique<MidiSource>(server(), "velkaro-keyboard");
        ASSERT_TRUE(recording.ok() && keyboard->ok());
        outputs->rescan();
        Rig rig(*outputs, *inputs);
        ASSERT_TRUE(rig.OpenOutput("velkaro-recording:in"));
        ASSERT_TRUE(rig.player.Open("velkaro-keyboard:out"));
        keyboard->play({{0x90, 64, 127}});
        ASSERT_TRUE(SpinUntil([&] { return rig.out.IsSounding(64); }));
        row.stop(rig, keyboard);
        EXPECT_FALSE(rig.out.AnySounding());
        EXPECT_EQ(recording.waitFor(2), (std::vector<Bytes>{{0x90, 64, 127}, {0x90, 64, 0}}));
        EXPECT_FALSE(rig.lights.Pressed(kVkC));
        rig.player.Close();
        rig.out.Close();
    }
}

// The whole server goes while a note is held: the note is let go, the
// input closed, and nothing crashes then or when everything is let go.
TEST_F(JackInput, TheServerGoingAwayWhileAnInputIsOpenCostsNothing) {
    MidiSource keyboard(server(), "velkaro-keyboard");
    ASSERT_TRUE(keyboard.ok());
    testing::RecordingMidiSystem recorded;
    auto outputs = CreatePlatformMidiSystem();  // its own port dies with the server too
    auto inputs = CreatePlatformMidiInputs();
    Rig rig(recorded, *inputs);
    ASSERT_TRUE(rig.out.Open(0));
    ASSERT_TRUE(rig.player.Open("velkaro-keyboard:out"));
    keyboard.play({{0x90, 60, 100}});
    ASSERT_TRUE(SpinUntil([&] { return rig.out.IsSounding(60); }));
    keyboard.close();
    server_->stop();
    EXPECT_TRUE(SpinUntil([&] { return rig.player.CloseIfGone(); }));
    EXPECT_EQ(recorded.words(), (std::vector<uint32_t>{0x643C90, 0x003C90}));
    EXPECT_TRUE(inputs->PortNames().empty());
    EXPECT_FALSE(rig.player.Open("velkaro-keyboard:out"));
    outputs->rescan();
    EXPECT_EQ(outputs->deviceCount(), 2);  // the synthesizer and the own port, gone silent
}

// Plays numbered probes (controller 119) from `source` until one reaches
// `recorded` through the chosen input, then waits for the last one played
// and forgets them: the connection carries.
bool WaitUntilCarries(MidiSource& source, testing::RecordingMidiSystem& recorded) {
    recorded.clear();
    unsigned char probe = 0;
    for (;; ++probe) {
        if (probe == 127) return false;
        source.play({{0xB0, 119, probe}});
        if (SpinUntil([&] { return !recorded.sent.empty(); }, 500ms)) break;
    }
    const uint32_t last = 0xB0u + 119u * 256u + probe * 65536u;
    const bool carried =
        SpinUntil([&] { return !recorded.sent.empty() && recorded.sent.back().word == last; });
    recorded.clear();
    return carried;
}

// Runs `attempt` (which plays from `source`) and waits until `arrived`, once
// more whenever the server reported a cycle not finished in time meanwhile:
// on a starved machine, with the clients not at real-time priority, what a
// client plays in such a cycle may never reach the others, which is the
// server's loss, not the program's (the input's own queue has room for
// sixteen thousand messages and never dropped one here). Without a late
// cycle, what arrived is what the input gave.
template <typename Attempt, typename Arrived>
void PlayUntilNoLateCycle(MidiSource& source, testing::RecordingMidiSystem& recorded, Attempt attempt,
                          Arrived arrived) {
    for (int round = 0;; ++round) {
        ASSERT_LT(round, 20) << "the server was late in every round";
        ASSERT_TRUE(WaitUntilCarries(source, recorded));
        const uint64_t before = source.xruns();
        attempt();
        SpinUntil([&] { return arrived() || source.xruns() != before; }, 60s);
        if (source.xruns() == before) return;
        SpinUntil(arrived, 3s);  // what was under way
        if (arrived()) return;
    }
}

TEST_F(JackInput, AThousandEventsInABurstAllArriveInOrder) {
    MidiSource keyboard(server(), "velkaro-keyboard");
    ASSERT_TRUE(keyboard.ok());
    testing::RecordingMidiSystem recorded;
    auto inputs = CreatePlatformMidiInputs();
    Rig rig(recorded, *inputs);
    ASSERT_TRUE(rig.out.Open(0));
    ASSERT_TRUE(rig.player.Open("velkaro-keyboard:out"));

    std::vector<Bytes> burst;
    std::vector<uint32_t> expected;
    for (int i = 0; i < 1000; ++i) {
        const auto controller = static_cast<unsigned char>(20 + i / 128),
                   value = static_cast<unsigned char>(i % 128);
        burst.push_back({0xB0, controller, value});
        expected.push_back(0xB0u + controller * 256u + value * 65536u);
    }
    PlayUntilNoLateCycle(
        keyboard, recorded,
        [&] {
            keyboard.play(burst);
            ASSERT_TRUE(keyboard.waitPlayed());
        },
        [&] { return recorded.sent.size() >= expected.size(); });
    EXPECT_EQ(recorded.words(), expected);
}

// Ports that come later are listed at the next reading, in both lists; the
// program's own ports never are.
TEST_F(JackInput, PortsStartedLaterAppearAtTheNextReading) {
    auto outputs = CreatePlatformMidiSystem();
    auto inputs = CreatePlatformMidiInputs();
    const auto outputNames = [&] {
        std::vector<std::string> names;
        for (int id = 1; id < outputs->deviceCount(); ++id)
            names.push_back(outputs->productName(id).value_or(""));
        return names;
    };
    EXPECT_EQ(outputNames(), std::vector<std::string>{"Velkaro"});  // the own port alone
    EXPECT_TRUE(inputs->PortNames().empty());
    MidiSink lateIn(server(), "velkaro-late");
    MidiSource lateOut(server(), "velkaro-late-keys");
    ASSERT_TRUE(lateIn.ok() && lateOut.ok());
    EXPECT_EQ(outputNames(), std::vector<std::string>{"Velkaro"});  // until read anew
    outputs->rescan();
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"velkaro-late:in", "Velkaro"}));
    EXPECT_EQ(inputs->PortNames(), std::vector<std::string>{"velkaro-late-keys:out"});

    // With an input and an output of ours open, still only the others.
    Rig rig(*outputs, *inputs);
    ASSERT_TRUE(rig.OpenOutput("velkaro-late:in"));
    ASSERT_TRUE(rig.player.Open("velkaro-late-keys:out"));
    outputs->rescan();
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"velkaro-late:in", "Velkaro"}));
    EXPECT_EQ(inputs->PortNames(), std::vector<std::string>{"velkaro-late-keys:out"});
}

TEST_F(JackInput, ClientsWhoseNamesDifferOnlyAfterThirtyOneCharactersEachOpenTheirOwn) {
    MidiSource one(server(), "Keyboard number 1 of the studio");
    MidiSource two(server(), "Keyboard number 2 of the studio");
    ASSERT_TRUE(one.ok() && two.ok());
    testing::RecordingMidiSystem recorded;
    auto inputs = CreatePlatformMidiInputs();
    Rig rig(recorded, *inputs);
    ASSERT_TRUE(rig.out.Open(0));
    rig.menu.Refresh();
    ASSERT_EQ(rig.menu.items().size(), 3u);
    EXPECT_NE(rig.menu.items()[1].caption, rig.menu.items()[2].caption);
    for (size_t k : {1u, 2u}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(rig.menu.Choose(k));
        const bool firstIsOne = rig.menu.items()[k].port.rfind("Keyboard number 1", 0) == 0;
        // Both play; only the chosen one is heard.
        PlayUntilNoLateCycle(
            firstIsOne ? one : two, recorded,
            [&] {
                one.play({{0xB0, 1, 1}});
                two.play({{0xB0, 1, 2}});
                ASSERT_TRUE(one.waitPlayed() && two.waitPlayed());
            },
            [&] { return !recorded.sent.empty(); });
        ASSERT_FALSE(recorded.sent.empty());
        std::this_thread::sleep_for(50ms);
        QCoreApplication::processEvents();
        EXPECT_EQ(recorded.words(), std::vector<uint32_t>{firstIsOne ? 0x0101B0u : 0x0201B0u});
    }
}

// The input joined to the output through the server: a note the PC keys
// play goes out once and is released once, the input is closed as a loop
// and said to be one, and nothing more goes round.
TEST_F(JackInput, AnInputThatGivesBackWhatTheOutputSendsIsClosedAndNothingGoesRound) {
    struct Row {
        const char* what;
        // Opens the output and the input "velkaro-through:out", joined
        // through the through port, whose output the sink records.
        std::function<bool(Rig&, MidiThrough&, MidiSink&)> join;
    };
    const Row rows[] = {
        {"the through port chosen on both sides",
         [](Rig& rig, MidiThrough&, MidiSink& sink) {
             // The output's own connection carries after a cycle or two
             // of the server's; on a busy machine later than the output
             // waits for it.
             return sink.connectFrom("velkaro-through:out") && rig.OpenOutput("velkaro-through:in") &&
                    rig.player.Open("velkaro-through:out") && sink.waitCycles(2);
         }},
        {"the own port connected to the input's port",
         [](Rig& rig, MidiThrough& patchbay, MidiSink& sink) {
             MidiSystem& system = rig.out.system();
             for (int id = 0; id < system.deviceCount(); ++id)
                 if (system.isOwnPort(id) && !rig.out.Open(id)) return false;
             // Joined before the input opens, which waits for its own
             // connection to carry: so do these by then.
             return rig.out.hasPort() && patchbay.connect("Velkaro MIDI:Velkaro", "velkaro-through:in") &&
                    sink.connectFrom("velkaro-through:out") && rig.player.Open("velkaro-through:out");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MidiThrough through(server(), "velkaro-through");
        MidiSink sink(server(), "velkaro-port");
        ASSERT_TRUE(through.ok() && sink.ok());
        auto outputs = CreatePlatformMidiSystem();
        auto inputs = CreatePlatformMidiInputs();
        Rig rig(*outputs, *inputs);
        std::vector<std::string> loops;
        rig.player.SetLoopListener([&](const InputPlayer::Loop& loop) { loops.push_back(loop.port); });
        ASSERT_TRUE(row.join(rig, through, sink));

        // What the Z key does: a note-on at its press, its release later.
        rig.out.SendNote(60, 127);
        ASSERT_EQ(sink.waitFor(1).size(), 1u);
        SpinUntil([] { return false; }, 100ms);  // the echo comes back and is dropped
        rig.out.SendNote(60, 0);
        ASSERT_TRUE(SpinUntil([&] { return !loops.empty(); }, 10s));
        EXPECT_EQ(loops, std::vector<std::string>{"velkaro-through:out"});
        EXPECT_EQ(rig.player.port(), "");
        EXPECT_FALSE(rig.out.AnySounding());
        EXPECT_FALSE(rig.keys.InputHolds(60));
        // Whatever was under way has come back by now: nothing goes round.
        SpinUntil([] { return false; }, 300ms);
        EXPECT_EQ(sink.waitFor(2), (std::vector<Bytes>{{0x90, 60, 127}, {0x90, 60, 0}}));
        rig.out.Close();
    }
}

TEST_F(JackInput, TheOwnPortIsSeenByOtherClientsAndCarriesTheNotesWhenChosen) {
    auto outputs = CreatePlatformMidiSystem();
    int own = -1;
    for (int id = 0; id < outputs->deviceCount(); ++id)
        if (outputs->isOwnPort(id)) own = id;
    ASSERT_GT(own, 0);
    EXPECT_EQ(outputs->productName(own), std::optional<std::string>("Velkaro"));

    MidiSink daw(server(), "velkaro-daw");
    ASSERT_TRUE(daw.ok());
    ASSERT_TRUE(daw.connectFrom("Velkaro MIDI:Velkaro"));
    MidiOutput out(*outputs);
    ASSERT_TRUE(out.Open(own));
    out.SendNote(60, 127);
    out.Close();
    EXPECT_EQ(daw.waitFor(2), (std::vector<Bytes>{{0x90, 60, 127}, {0x90, 60, 0}}));
    // Closing the device leaves the port to other programs.
    ASSERT_TRUE(out.Open(own));
    out.SendNote(62, 100);
    EXPECT_EQ(daw.waitFor(3).size(), 3u);
}

}  // namespace
}  // namespace velkaro

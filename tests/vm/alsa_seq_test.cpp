// The machine's MIDI on a real ALSA sequencer (the VM lane, scripts/test-vm.sh):
// "Midi Through" (snd-seq-dummy), the VirMIDI cards (snd-virmidi) and
// clients of the test's own beside Velkaro's, which records what reaches a
// port or plays into one. Skipped where there is no /dev/snd/seq.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "midi/DeviceMenu.h"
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
#include "tests/vm/AlsaSeq.h"

namespace velkaro {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::SeqClient;
using testing::VirMidiKeyboard;

constexpr int kVkZ = 90;  // note 60 at octave 5
constexpr int kVkC = 67;  // note 64

using testing::SpinUntil;

size_t Utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

using Rig = testing::InputRig;

class AlsaSeq : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/dev/snd/seq", F_OK) != 0 || !testing::SequencerPresent())
            GTEST_SKIP() << "no ALSA sequencer here (the VM lane has one: scripts/test-vm.sh)";
    }
};

// The output submenu as the window shows it: the mapper, the synthesizer,
// "Midi Through", the four VirMIDI ports and the own port, every caption
// distinct and at most 31 characters.
TEST_F(AlsaSeq, TheOutputMenuListsEveryPortUnderDistinctShortCaptions) {
    auto outputs = CreatePlatformMidiSystem();
    MidiOutput out(*outputs);
    DeviceMenu menu(out);
    ASSERT_TRUE(menu.BuildAndOpenDefault());
    menu.Refresh();
    std::set<std::string> captions;
    int through = 0, virmidi = 0, own = 0;
    for (const auto& item : menu.items()) {
        SCOPED_TRACE(item.caption);
        EXPECT_LE(Utf8Length(item.caption), 31u);
        EXPECT_FALSE(item.caption.empty());
        EXPECT_TRUE(captions.insert(item.caption).second) << "repeated";
        if (item.caption.find("Through") != std::string::npos) ++through;
        if (item.caption.find("VirMIDI") != std::string::npos) ++virmidi;
        if (item.ownPort) ++own;
        std::printf("output item: %s\n", item.caption.c_str());
    }
    EXPECT_EQ(through, 1);
    EXPECT_EQ(virmidi, 4);
    EXPECT_EQ(own, 1);
    // The mapper, the synthesizer, Midi Through, 4 VirMIDI, the own port.
    EXPECT_EQ(menu.items().size(), 8u);
}

// What the Z key sends with "Midi Through" chosen reaches a second client.
TEST_F(AlsaSeq, ANoteOnMidiThroughReachesAnotherClient) {
    SeqClient dump("velkaro-dump");
    ASSERT_TRUE(dump.ok());
    const int in = dump.addPort("in", true, false);
    auto through = dump.find("Midi Through");
    ASSERT_TRUE(through);
    ASSERT_TRUE(dump.connectFrom(in, *through));
    dump.startRecording();

    auto outputs = CreatePlatformMidiSystem();
    MidiOutput out(*outputs);
    int id = -1;
    for (int k = 1; k < outputs->deviceCount(); ++k)
        if (outputs->productName(k).value_or("").find("Through") != std::string::npos) id = k;
    ASSERT_GT(id, 0);
    ASSERT_TRUE(out.Open(id));
    out.SendNote(60, 127);
    std::this_thread::sleep_for(100ms);
    out.SendNote(60, 0);
    EXPECT_EQ(dump.waitFor(2), (std::vector<Bytes>{{0x90, 60, 127}, {0x90, 60, 0}}));
    EXPECT_FALSE(out.AnySounding());
}

// A client started while the program runs is listed at the next reading,
// among the outputs and the inputs.
TEST_F(AlsaSeq, AClientStartedLaterAppearsAtTheNextReading) {
    auto outputs = CreatePlatformMidiSystem();
    auto inputs = CreatePlatformMidiInputs();
    const auto outputNames = [&] {
        std::vector<std::string> names;
        for (int id = 1; id < outputs->deviceCount(); ++id)
            names.push_back(outputs->productName(id).value_or(""));
        return names;
    };
    const auto has = [](const std::vector<std::string>& names, const std::string& part) {
        for (const auto& n : names)
            if (n.find(part) != std::string::npos) return true;
        return false;
    };
    const int before = outputs->deviceCount();
    EXPECT_FALSE(has(outputNames(), "late-synth"));
    SeqClient late("late-synth");
    ASSERT_TRUE(late.ok());
    late.addPort("late-in", true, false);
    SeqClient keys("late-keys");
    ASSERT_TRUE(keys.ok());
    keys.addPort("late-out", false, true);
    outputs->rescan();
    EXPECT_EQ(outputs->deviceCount(), before + 1);
    EXPECT_TRUE(has(outputNames(), "late-synth"));
    EXPECT_TRUE(has(inputs->PortNames(), "late-keys"));
    // Gone at the next reading once it ends.
    late.close();
    outputs->rescan();
    EXPECT_FALSE(has(outputNames(), "late-synth"));
    EXPECT_EQ(outputs->deviceCount(), before);
}

// The chosen output's client ends while a note sounds: nothing crashes, the
// note is let go, and the next note goes nowhere quietly.
TEST_F(AlsaSeq, TheChosenPortGoingAwayWhileOpenCostsNothing) {
    auto synth = std::make_unique<SeqClient>("gone-synth");
    ASSERT_TRUE(synth->ok());
    synth->addPort("gone-in", true, false);
    synth->startRecording();
    auto outputs = CreatePlatformMidiSystem();
    MidiOutput out(*outputs);
    int id = -1;
    for (int k = 1; k < outputs->deviceCount(); ++k)
        if (outputs->productName(k).value_or("").find("gone-synth") != std::string::npos) id = k;
    ASSERT_GT(id, 0);
    ASSERT_TRUE(out.Open(id));
    out.SendNote(60, 127);
    EXPECT_EQ(synth->waitFor(1), (std::vector<Bytes>{{0x90, 60, 127}}));
    synth.reset();
    out.SendNote(60, 0);
    EXPECT_FALSE(out.AnySounding());
    out.SendNote(62, 100);
    out.SendNote(62, 0);
    out.Close();
    outputs->rescan();
    for (int k = 1; k < outputs->deviceCount(); ++k)
        EXPECT_EQ(outputs->productName(k).value_or("").find("gone-synth"), std::string::npos);
}

// The own port: other programs see it (`aconnect -l`) and get the notes
// when it is chosen.
TEST_F(AlsaSeq, TheOwnPortIsSeenByAconnectAndCarriesTheNotes) {
    auto outputs = CreatePlatformMidiSystem();
    int own = -1;
    for (int id = 0; id < outputs->deviceCount(); ++id)
        if (outputs->isOwnPort(id)) own = id;
    ASSERT_GT(own, 0);
    EXPECT_EQ(outputs->productName(own), std::optional<std::string>("Velkaro"));
    const std::string listing = Output("aconnect -l 2>&1");
    EXPECT_NE(listing.find("'Velkaro"), std::string::npos) << listing;

    SeqClient daw("velkaro-daw");
    ASSERT_TRUE(daw.ok());
    const int in = daw.addPort("in", true, false);
    auto port = daw.find("Velkaro", "Velkaro");
    ASSERT_TRUE(port);
    ASSERT_TRUE(daw.connectFrom(in, *port));
    daw.startRecording();
    MidiOutput out(*outputs);
    ASSERT_TRUE(out.Open(own));
    out.SendNote(60, 127);
    out.Close();
    EXPECT_EQ(daw.waitFor(2), (std::vector<Bytes>{{0x90, 60, 127}, {0x90, 60, 0}}));
    ASSERT_TRUE(out.Open(own));
    out.SendNote(62, 100);
    EXPECT_EQ(daw.waitFor(3).size(), 3u);
    out.Close();
}

// A keyboard on VirMIDI 0-0 chosen as the input: it plays through the
// chosen output on channel 1 with its velocities, shows on the keys, and is
// recorded as "60(ms)" at its release.
TEST_F(AlsaSeq, AVirMidiKeyboardPlaysThroughShowsAndIsRecorded) {
    SeqClient synth("velkaro-recording");
    ASSERT_TRUE(synth.ok());
    synth.addPort("in", true, false);
    synth.startRecording();
    VirMidiKeyboard keyboard("hw:0,0");
    ASSERT_TRUE(keyboard.ok());
    auto outputs = CreatePlatformMidiSystem();
    auto inputs = CreatePlatformMidiInputs();
    Rig rig(*outputs, *inputs);
    ASSERT_TRUE(rig.OpenOutput("velkaro-recording"));
    rig.recorder.SetRecordingOn(true);
    const std::string port = rig.InputPort("Virtual Raw MIDI 0-0");
    ASSERT_FALSE(port.empty());
    // The input menu lists it among the VirMIDI ports and Midi Through.
    rig.menu.Refresh();
    EXPECT_GE(rig.menu.items().size(), 6u);
    ASSERT_TRUE(rig.player.Open(port));

    ASSERT_TRUE(keyboard.play({{0x92, 60, 90}}));
    ASSERT_TRUE(SpinUntil([&] { return rig.lights.Pressed(kVkZ); }));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(keyboard.play({{0x82, 60, 30}, {0x93, 64, 45}}));
    ASSERT_TRUE(SpinUntil([&] { return !rig.lights.Pressed(kVkZ) && rig.lights.Pressed(kVkC); }));
    // Closing the input while 64 is held lets it go.
    rig.player.Close();
    EXPECT_FALSE(rig.out.AnySounding());
    EXPECT_EQ(synth.waitFor(4), (std::vector<Bytes>{{0x90, 60, 90}, {0x90, 60, 0}, {0x90, 64, 45}, {0x90, 64, 0}}));
    EXPECT_FALSE(rig.lights.Pressed(kVkC));
    ASSERT_GE(rig.host.entries.size(), 1u);
    const std::string& entry = rig.host.entries[0];
    std::printf("recorded: %s\n", entry.c_str());
    ASSERT_EQ(entry.substr(0, 3), "60(");
    const int heldMs = std::stoi(entry.substr(3));
    EXPECT_GE(heldMs, 280);
    EXPECT_LE(heldMs, 5000);
}

// Input and output joined through the sequencer: a note goes out once and
// is let go once, the input is closed as a loop, and nothing goes round.
TEST_F(AlsaSeq, AnInputThatGivesBackWhatTheOutputSendsIsClosedAndNothingGoesRound) {
    struct Row {
        const char* what;
        bool ownPort;
    };
    for (const Row row : {Row{"Midi Through chosen on both sides", false},
                          Row{"the own port connected to Midi Through, the input on Midi Through", true}}) {
        SCOPED_TRACE(row.what);
        SeqClient sink("velkaro-watch");
        ASSERT_TRUE(sink.ok());
        const int in = sink.addPort("in", true, false);
        auto through = sink.find("Midi Through");
        ASSERT_TRUE(through);
        ASSERT_TRUE(sink.connectFrom(in, *through));
        sink.startRecording();

        auto outputs = CreatePlatformMidiSystem();
        auto inputs = CreatePlatformMidiInputs();
        Rig rig(*outputs, *inputs);
        std::vector<std::string> loops;
        rig.player.SetLoopListener([&](const InputPlayer::Loop& loop) { loops.push_back(loop.port); });
        if (row.ownPort) {
            MidiSystem& system = rig.out.system();
            for (int id = 0; id < system.deviceCount(); ++id) {
                if (system.isOwnPort(id)) {
                    ASSERT_TRUE(rig.out.Open(id));
                }
            }
            ASSERT_TRUE(rig.out.hasPort());
            auto own = sink.find("Velkaro", "Velkaro");
            ASSERT_TRUE(own);
            const std::string cmd = "aconnect " + std::to_string(own->first) + ":" + std::to_string(own->second) +
                                    " " + std::to_string(through->first) + ":" + std::to_string(through->second);
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        } else {
            ASSERT_TRUE(rig.OpenOutput("Through"));
        }
        const std::string port = rig.InputPort("Midi Through");
        ASSERT_FALSE(port.empty());
        ASSERT_TRUE(rig.player.Open(port));

        rig.out.SendNote(60, 127);
        ASSERT_EQ(sink.waitFor(1).size(), 1u);
        SpinUntil([] { return false; }, 200ms);  // the echo comes back and is dropped
        rig.out.SendNote(60, 0);
        ASSERT_TRUE(SpinUntil([&] { return !loops.empty(); }, 10s));
        EXPECT_EQ(loops, std::vector<std::string>{port});
        EXPECT_EQ(rig.player.port(), "");
        EXPECT_FALSE(rig.out.AnySounding());
        EXPECT_FALSE(rig.keys.InputHolds(60));
        // Whatever was under way has come back by now: nothing goes round.
        SpinUntil([] { return false; }, 1s);
        EXPECT_EQ(sink.received(), (std::vector<Bytes>{{0x90, 60, 127}, {0x90, 60, 0}}));
        rig.out.Close();
    }
}

}  // namespace
}  // namespace velkaro

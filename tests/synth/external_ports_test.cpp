// External MIDI outputs through RtMidi, on a private JACK server (dummy
// backend) whose MIDI input ports stand for connected instruments; and the
// synthesizer playing through FluidSynth's JACK driver on the same server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "midi/FluidSynthEngine.h"
#include "midi/PlatformMidi.h"
#include "midi/RtMidiOutputs.h"
#include "tests/synth/JackTest.h"
#include "tests/synth/PulseServer.h"

namespace velkaro {
namespace {

using Bytes = std::vector<unsigned char>;
using testing::JackServer;
using testing::MidiSink;

// A JACK server of its own for every test, as some tests stop theirs.
class ExternalPorts : public testing::JackServerTest {};

TEST_F(ExternalPorts, JackInputPortIsListedAfterTheSynthesizerAndReceivesTheWords) {
    MidiSink keys(server(), "velkaro-keys");
    ASSERT_TRUE(keys.ok());
    auto system = CreatePlatformMidiSystem();
    ASSERT_EQ(system->deviceCount(), 3);  // the program's own port comes last
    EXPECT_EQ(system->productName(1), std::optional<std::string>("velkaro-keys:in"));
    EXPECT_TRUE(system->isOwnPort(2));

    auto port = system->open(1);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(keys.waitConnected());
    port->sendShort(0x7F3C90);  // note 60 on
    port->sendShort(0x05C0);    // program 5
    port->sendShort(0x7F07B0);  // volume 127
    port->sendShort(0x003C90);  // note 60 off, as a note-on with velocity 0
    port->sendShort(0x7F3C10);  // not a message: nothing is sent
    EXPECT_EQ(keys.waitFor(4), (std::vector<Bytes>{{0x90, 0x3C, 0x7F}, {0xC0, 0x05}, {0xB0, 0x07, 0x7F},
                                                   {0x90, 0x3C, 0x00}}));
}

TEST_F(ExternalPorts, PortsAreOpenedByNameWhenOthersComeAndGo) {
    auto first = std::make_unique<MidiSink>(server(), "velkaro-a");
    MidiSink second(server(), "velkaro-b");
    ASSERT_TRUE(first->ok() && second.ok());
    auto system = CreatePlatformMidiSystem();
    ASSERT_EQ(system->deviceCount(), 4);
    ASSERT_EQ(system->productName(2), std::optional<std::string>("velkaro-b:in"));

    first.reset();  // the first port goes; the second keeps its device id
    auto port = system->open(2);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(second.waitConnected());
    port->sendShort(0x7F4590);
    EXPECT_EQ(second.waitFor(1), (std::vector<Bytes>{{0x90, 0x45, 0x7F}}));
    EXPECT_EQ(system->open(1), nullptr);  // gone
}

TEST_F(ExternalPorts, ClientsWhoseNamesDifferOnlyAfterThirtyOneCharactersStayApart) {
    MidiSink one(server(), "Synth number 1 of the studio rack");
    MidiSink two(server(), "Synth number 2 of the studio rack");
    ASSERT_TRUE(one.ok() && two.ok());
    auto system = CreatePlatformMidiSystem();
    ASSERT_EQ(system->deviceCount(), 4);
    const std::optional<std::string> first = system->productName(1), second = system->productName(2);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // Each caption opens its own client's port. The ports stay open until
    // the notes have arrived: JACK delivers them at a later cycle.
    std::vector<std::unique_ptr<MidiPort>> ports;
    for (int id : {1, 2}) {
        ports.push_back(system->open(id));
        ASSERT_NE(ports.back(), nullptr);
    }
    ASSERT_TRUE(one.waitConnected() && two.waitConnected());
    for (int id : {1, 2}) ports[static_cast<size_t>(id - 1)]->sendShort(0x7F3C90u + static_cast<uint32_t>(id << 8));
    // Whichever order the server lists them in, each got exactly one note.
    const std::vector<Bytes> toOne = one.waitFor(1), toTwo = two.waitFor(1);
    ASSERT_EQ(toOne.size(), 1u);
    ASSERT_EQ(toTwo.size(), 1u);
    EXPECT_NE(toOne, toTwo);
}

// The port's client goes away, or the whole server stops, while the port is
// open: what is sent is swallowed, and the port is gone for the next open.
TEST_F(ExternalPorts, PortThatVanishesWhileOpenSwallowsWhatIsSent) {
    for (bool serverStops : {false, true}) {
        SCOPED_TRACE(serverStops ? "server stops" : "port's client goes");
        MidiSink keys(server(), "velkaro-keys");
        ASSERT_TRUE(keys.ok());
        auto system = CreatePlatformMidiSystem();
        auto port = system->open(1);
        ASSERT_NE(port, nullptr);
        keys.close();
        if (serverStops) server_->stop();
        for (int i = 0; i < 100; ++i) port->sendShort(0x7F3C90);
        port.reset();
        EXPECT_EQ(system->open(1), nullptr);
    }
}

TEST_F(ExternalPorts, SynthesizerOnJackSurvivesTheServerStopping) {
    using namespace std::chrono_literals;
    SynthOptions options;
    options.drivers = {"jack"};
    options.idleTimeout = 200ms;
    FluidSynthEngine engine(options);
    ASSERT_TRUE(engine.acquireAudio());
    EXPECT_EQ(engine.audioDriver(), "jack");
    engine.send(0x7F3C90);
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    server_->stop();
    engine.send(0x7F3E90);
    engine.send(0x0078B0);
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    std::this_thread::sleep_for(500ms);  // past the idle timeout: the driver is let go
    engine.send(0x7F4090);               // and a new one cannot open
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    engine.releaseAudio();
}

TEST(ExternalPortsWithoutServer, NoSequencerAndNoJackMeansNoExternalPorts) {
    if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
    testing::ScopedEnv env("JACK_DEFAULT_SERVER", "velkaro-no-such-server");
    EXPECT_TRUE(EnumerateRtMidiPorts()->names().empty());
}

}  // namespace
}  // namespace velkaro

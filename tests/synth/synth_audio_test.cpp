// The built-in synthesizer on a real audio server, each test on both servers
// a desktop has: a private PulseAudio daemon (the synthesizer on its
// PulseAudio stream) and a private PipeWire session (on its native PipeWire
// stream), each with a null sink whose monitor the tests record through the
// PulseAudio protocol (pipewire-pulse's, on PipeWire).
#include <gtest/gtest.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "midi/FluidSynthEngine.h"
#include "midi/PlatformMidi.h"
#include "midi/PlatformMidiSystem.h"
#include "midi/ShortMessage.h"
#include "tests/support/MidiWords.h"
#include "tests/support/Wait.h"
#include "tests/synth/MonitorRecorder.h"
#include "tests/synth/PipeWireServer.h"
#include "tests/synth/PulseServer.h"
#include "tests/synth/Signal.h"

namespace velkaro {
namespace {

using testing::MonitorRecorder;
using testing::NoteOn;
using testing::PipeWireServer;
using testing::PulseServer;
using testing::ScopedEnv;
using namespace std::chrono_literals;

// One of the servers, as the tests use it: started, stopped, killed,
// recorded, and what a client in this process needs to reach it.
class TestServer {
public:
    virtual ~TestServer() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Dies at once, as in a crash.
    virtual void crash() = 0;
    virtual bool running() const = 0;
    virtual std::string address() const = 0;
    virtual std::string monitor() const = 0;
    // Our own stream the synthesizer plays through there.
    virtual std::string driver() const = 0;
    // Points this process's clients at the server, and only there.
    virtual std::shared_ptr<void> reach() const = 0;
};

// PulseServer or PipeWireServer, whose clients reach it through its
// ClientScope; `driver` is our own stream there.
template <typename Server>
class ServerOf final : public TestServer {
public:
    explicit ServerOf(std::string driver) : driver_(std::move(driver)) {}
    bool start() override { return server_.start(); }
    void stop() override { server_.stop(); }
    void crash() override { server_.crash(); }
    bool running() const override { return server_.running(); }
    std::string address() const override { return server_.address(); }
    std::string monitor() const override { return server_.monitor(); }
    std::string driver() const override { return driver_; }
    std::shared_ptr<void> reach() const override { return std::make_shared<typename Server::ClientScope>(server_); }

private:
    Server server_;
    const std::string driver_;
};

std::unique_ptr<TestServer> MakeServer(const std::string& kind) {
    if (kind == "PipeWire") return std::make_unique<ServerOf<PipeWireServer>>("pipewire");
    return std::make_unique<ServerOf<PulseServer>>("pulseaudio");
}

// The playback streams as the server names them: PulseAudio never gives
// an index twice, PipeWire gives a freed one again, so its object.serial
// is part of the name.
std::vector<std::string> StreamIds(const TestServer& server) {
    struct Answer {
        std::vector<std::string> ids;
        bool* done = nullptr;
    } answer;
    testing::AskServer(server.address(), [&](pa_context* c, bool* done) {
        answer.done = done;
        return pa_context_get_sink_input_info_list(
            c,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                auto* a = static_cast<Answer*>(data);
                if (eol) {
                    *a->done = true;
                } else if (info) {
                    const char* serial = pa_proplist_gets(info->proplist, "object.serial");
                    a->ids.push_back(std::to_string(info->index) + "/" + (serial ? serial : ""));
                }
            },
            &answer);
    });
    return answer.ids;
}

// The playback streams of the server that are playing: PulseAudio's
// stream exists only while it plays, PipeWire's stays and is corked while
// idle. -1 when the server cannot be asked.
int PlayingStreams(const TestServer& server) {
    struct Answer {
        int playing = 0;
        bool* done = nullptr;
    } answer;
    const bool ok = testing::AskServer(server.address(), [&](pa_context* c, bool* done) {
        answer.done = done;
        return pa_context_get_sink_input_info_list(
            c,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                auto* a = static_cast<Answer*>(data);
                if (eol)
                    *a->done = true;
                else if (info && !info->corked)
                    ++a->playing;
            },
            &answer);
    });
    return ok ? answer.playing : -1;
}

constexpr uint32_t kFlute = 0x49C0;         // program 73
constexpr uint32_t kAllSoundOff = 0x78B0;  // controller 120

using testing::WaitUntil;

// Under half a semitone: the note played, not its neighbour, even where a
// loaded machine breaks the recording up.
constexpr double kPitchTolerance = 0.028;

SynthOptions PulseOnly(std::chrono::milliseconds idle = 3000ms) {
    SynthOptions options;
    options.drivers = {"pulseaudio"};
    options.idleTimeout = idle;
    return options;
}

// The tests of this suite run once on each server (the parameter), which
// is started once for the suite and reached through the environment.
class SynthAudio : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
        if (!server_ || kind_ != GetParam()) {
            reach_.reset();
            server_ = MakeServer(GetParam());
            kind_ = GetParam();
            if (server_->start()) reach_ = server_->reach();
        }
        if (!server_->running()) GTEST_SKIP() << GetParam() << " could not be started";
    }
    static void TearDownTestSuite() {
        reach_.reset();
        server_.reset();
    }

    // Our own stream on this server alone, going idle after `idle`.
    static SynthOptions OwnStream(std::chrono::milliseconds idle = 3000ms) {
        SynthOptions options;
        options.drivers = {server_->driver()};
        options.idleTimeout = idle;
        return options;
    }

    static std::unique_ptr<TestServer> server_;
    static std::shared_ptr<void> reach_;
    static std::string kind_;
};
std::unique_ptr<TestServer> SynthAudio::server_;
std::shared_ptr<void> SynthAudio::reach_;
std::string SynthAudio::kind_;

INSTANTIATE_TEST_SUITE_P(OnEachServer, SynthAudio, ::testing::Values("PulseAudio", "PipeWire"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(PlatformDevices, WithoutSequencerOnlyTheSynthesizerIsListed) {
    if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
    auto system = CreatePlatformMidiSystem();
    EXPECT_EQ(system->deviceCount(), 1);
    EXPECT_EQ(system->productName(0), std::optional<std::string>(kSynthProductName));
    EXPECT_EQ(system->productName(-1), std::optional<std::string>(kMapperProductName));
    EXPECT_EQ(system->productName(1), std::nullopt);
    EXPECT_EQ(system->open(1), nullptr);
}

TEST_P(SynthAudio, MapperAndDeviceZeroOpenTheSynthesizerAndSound) {
    auto system = CreatePlatformMidiSystem();
    auto mapper = system->open(-1);
    ASSERT_NE(mapper, nullptr);
    auto device = system->open(0);
    ASSERT_NE(device, nullptr);

    // Recordings start after the note: the null sink runs with seconds of
    // latency until a stream plays, and the flute holds the note anyway.
    mapper->sendShort(kFlute);
    mapper->sendShort(NoteOn(69));
    MonitorRecorder before(*server_);
    ASSERT_TRUE(before.ok());
    EXPECT_GT(before.peakOver(0.5), 0.01);
    mapper->sendShort(NoteOn(69, 0));

    // Closing the mapper leaves device 0 playing.
    mapper.reset();
    device->sendShort(NoteOn(72));
    MonitorRecorder after(*server_);
    EXPECT_GT(after.peakOver(0.3), 0.01);

    device.reset();
    EXPECT_NE(system->open(0), nullptr);
}

TEST_P(SynthAudio, TheDefaultOrderTakesOurOwnStreamOfThisServer) {
    FluidSynthEngine engine;
    ASSERT_TRUE(engine.acquireAudio());
    EXPECT_EQ(engine.audioDriver(), server_->driver());
    engine.send(kFlute);
    engine.send(NoteOn(60));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    MonitorRecorder recorder(*server_);
    ASSERT_TRUE(recorder.ok());
    recorder.peakOver(0.5);
    EXPECT_NEAR(testing::EstimatePitch(recorder.left(), 48000), testing::NoteHz(60), kPitchTolerance * testing::NoteHz(60));
}

TEST_P(SynthAudio, StreamStopsWhenIdleAndResumesAtTheNextNote) {
    FluidSynthEngine engine(OwnStream(300ms));
    ASSERT_TRUE(engine.acquireAudio());
    engine.send(kFlute);
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    // Nothing played yet: no stream plays on the server, so nothing wakes it.
    EXPECT_TRUE(engine.audioStats().paused);
    EXPECT_EQ(PlayingStreams(*server_), 0);

    engine.send(NoteOn(69));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    EXPECT_FALSE(engine.audioStats().paused);
    EXPECT_TRUE(WaitUntil([&] { return PlayingStreams(*server_) == 1; }));
    EXPECT_GT(MonitorRecorder(*server_).peakOver(0.3), 0.01);

    engine.send(kAllSoundOff);
    EXPECT_TRUE(WaitUntil([&] { return engine.audioStats().paused; }));
    EXPECT_TRUE(WaitUntil([&] { return PlayingStreams(*server_) == 0; }));

    engine.send(NoteOn(69));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    const AudioOutputStats stats = engine.audioStats();
    EXPECT_FALSE(stats.paused);
    EXPECT_EQ(stats.resumes, 2u);
    EXPECT_GT(MonitorRecorder(*server_).peakOver(0.3), 0.01);
    EXPECT_TRUE(WaitUntil([&] { return engine.audioStats().lastAudibleNs >= stats.lastWakeNs; }));
}

// Silence alone does not stop the stream while a voice is on: a note held at
// volume 0 is heard as soon as the volume comes up, with no new note to wake
// the stream.
TEST_P(SynthAudio, InaudibleHeldNoteKeepsTheStreamPlaying) {
    FluidSynthEngine engine(OwnStream(200ms));
    ASSERT_TRUE(engine.acquireAudio());
    engine.send(kFlute);
    engine.send(PackShortMessage(0, 7, kControlChange));  // channel volume 0
    engine.send(NoteOn(69));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    // Recording keeps the null sink playing in real time, so the stream is
    // asked for its silence as it passes: five idle timeouts of it.
    MonitorRecorder(*server_).peakOver(1.0);
    EXPECT_FALSE(engine.audioStats().paused);
    EXPECT_EQ(engine.audioStats().resumes, 1u);

    engine.send(PackShortMessage(127, 7, kControlChange));
    EXPECT_GT(MonitorRecorder(*server_).peakOver(0.3), 0.01);

    engine.send(kAllSoundOff);
    EXPECT_TRUE(WaitUntil([&] { return engine.audioStats().paused; }));
}

TEST_P(SynthAudio, StreamEndedByTheServerIsMadeAgainAtTheNextNote) {
    FluidSynthEngine engine(OwnStream());
    ASSERT_TRUE(engine.acquireAudio());
    engine.send(kFlute);
    engine.send(NoteOn(69));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    ASSERT_TRUE(WaitUntil([&] { return testing::CountSinkInputs(*server_) == 1; }));
    const std::vector<std::string> before = StreamIds(*server_);
    ASSERT_EQ(before.size(), 1u);
    // PipeWire's stream is connected again at once, as a new one.
    // pipewire-pulse answers a kill before it has ended the stream and, now
    // and then, ends nothing: asked again then.
    const auto ended = [&] {
        const std::vector<std::string> now = StreamIds(*server_);
        return std::find(now.begin(), now.end(), before.front()) == now.end();
    };
    for (int attempt = 0; attempt < 5 && !ended(); ++attempt) {
        ASSERT_TRUE(testing::KillSinkInput(*server_, testing::SinkInputs(*server_)->front()));
        WaitUntil(ended, 2s);
    }
    ASSERT_TRUE(ended()) << "the streams now: " << ::testing::PrintToString(StreamIds(*server_));

    engine.send(NoteOn(72));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    EXPECT_TRUE(WaitUntil([&] { return testing::CountSinkInputs(*server_) == 1; }));
    EXPECT_GT(MonitorRecorder(*server_).peakOver(0.3), 0.01);
}

// The buffer a played note waits behind: PulseAudio's stream asks for 320
// frames (the server grants less, the sink's own buffer being part of it),
// PipeWire's for a quantum of 64.
TEST_P(SynthAudio, PlayingKeepsTheLowLatencyBuffer) {
    FluidSynthEngine engine(OwnStream());
    ASSERT_TRUE(engine.acquireAudio());
    engine.send(NoteOn(69));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    ASSERT_TRUE(WaitUntil([&] { return engine.audioStats().bufferFrames > 0; }));
    const AudioOutputStats stats = engine.audioStats();
    if (server_->driver() == "pipewire") {
        // A machine that ran short grows it: still far below PulseAudio's.
        EXPECT_GE(stats.bufferFrames, 32);
        EXPECT_LE(stats.bufferFrames, stats.bufferSteps == 0 ? 64 : 256);
    } else {
        EXPECT_GE(stats.bufferFrames, 2 * 64);
        EXPECT_LE(stats.bufferFrames, 320);
    }
}

TEST_P(SynthAudio, LastReleaseClosesTheStream) {
    FluidSynthEngine engine(OwnStream());
    ASSERT_TRUE(engine.acquireAudio());
    ASSERT_TRUE(engine.acquireAudio());
    engine.releaseAudio();
    EXPECT_EQ(engine.audioDriver(), server_->driver());
    engine.releaseAudio();
    EXPECT_EQ(engine.audioDriver(), "");
}

// Killed mid-note, as a crash would: the program goes on, and the first
// note after the server is back sounds, however soon it comes.
TEST_P(SynthAudio, ServerKilledMidNoteAndStartedAgainIsUsedAtTheNextNote) {
    const std::unique_ptr<TestServer> own = MakeServer(GetParam());
    ASSERT_TRUE(own->start());
    const auto reach = own->reach();
    FluidSynthEngine engine(OwnStream());
    ASSERT_TRUE(engine.acquireAudio());
    engine.send(kFlute);
    engine.send(NoteOn(69));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    EXPECT_GT(MonitorRecorder(*own).peakOver(0.3), 0.01);

    own->crash();
    for (int note = 60; note < 72; ++note) engine.send(NoteOn(note));  // nothing to play on: no crash, no hang
    ASSERT_TRUE(engine.waitUntilApplied(30s));

    ASSERT_TRUE(own->start());
    engine.send(kAllSoundOff);  // what was held while it was gone
    engine.send(NoteOn(76));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    EXPECT_EQ(engine.audioDriver(), server_->driver());
    MonitorRecorder after(*own);
    ASSERT_TRUE(after.ok());
    after.peakOver(0.5);
    EXPECT_NEAR(testing::EstimatePitch(after.left(), 48000), testing::NoteHz(76), kPitchTolerance * testing::NoteHz(76));
}

// PipeWire whose own socket is out of reach (a sandbox, PIPEWIRE_REMOTE
// pointing elsewhere) still plays, through pipewire-pulse, and says so once.
TEST(SynthFallback, PipeWireOutOfReachPlaysThroughItsPulseAudioServiceAndSaysSo) {
    if (DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
    PipeWireServer server;
    if (!server.start()) GTEST_SKIP() << "PipeWire could not be started: " << server.log();
    ScopedEnv pulse("PULSE_SERVER", server.address());
    ScopedEnv remote("PIPEWIRE_REMOTE", "/nonexistent/pipewire-0");
    ::testing::internal::CaptureStderr();
    {
        FluidSynthEngine engine;
        ASSERT_TRUE(engine.acquireAudio());
        EXPECT_EQ(engine.audioDriver(), "pulseaudio");
        engine.releaseAudio();
        ASSERT_TRUE(engine.acquireAudio());
        engine.send(NoteOn(69));
        ASSERT_TRUE(engine.waitUntilApplied(30s));
        EXPECT_GT(MonitorRecorder(server).peakOver(0.3), 0.01);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string line = "answers only through its PulseAudio service (no PipeWire socket at /nonexistent/pipewire-0)";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said more than once: " << said;
}

TEST(SynthFallback, PulseAudioItselfIsTakenWithoutAWord) {
    if (DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
    PulseServer server;
    if (!server.start()) GTEST_SKIP() << "pulseaudio could not be started";
    const PulseServer::ClientScope reach(server);
    ::testing::internal::CaptureStderr();
    {
        FluidSynthEngine engine;
        ASSERT_TRUE(engine.acquireAudio());
        EXPECT_EQ(engine.audioDriver(), "pulseaudio");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(AudioDriverChoice, TheEnvironmentForcesOneOrKeepsTheDefaultOrder) {
    const std::vector<std::string> order = {"pipewire", "pulseaudio", "alsa", "jack", "sdl2"};
    EXPECT_EQ(AudioDriversFor(nullptr), order);
    EXPECT_EQ(AudioDriversFor(""), order);
    EXPECT_EQ(AudioDriversFor("pipewire"), std::vector<std::string>{"pipewire"});
    EXPECT_EQ(AudioDriversFor("pulseaudio"), std::vector<std::string>{"pulseaudio"});
    EXPECT_EQ(AudioDriversFor("fluid:pulseaudio"), std::vector<std::string>{"fluid:pulseaudio"});
}

TEST(SynthNoServer, NoAudioServerMeansTheSynthesizerDoesNotOpen) {
    ScopedEnv env("PULSE_SERVER", "unix:/nonexistent/velkaro/native");
    ScopedEnv remote("PIPEWIRE_REMOTE", "/nonexistent/pipewire-0");
    SynthOptions options = PulseOnly();
    options.drivers = {"pipewire", "pulseaudio"};
    FluidSynthEngine engine(options);
    EXPECT_FALSE(engine.acquireAudio());
    EXPECT_EQ(engine.audioDriver(), "");
    engine.send(NoteOn(60));  // still harmless
    EXPECT_TRUE(engine.waitUntilApplied(30s));
}

TEST(SynthNoServer, PlatformSystemReportsNoDeviceWithoutAnyAudio) {
    if (access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has sound devices";
    ScopedEnv env("PULSE_SERVER", "unix:/nonexistent/velkaro/native");
    ScopedEnv remote("PIPEWIRE_REMOTE", "/nonexistent/pipewire-0");
    auto system = CreatePlatformMidiSystem();
    EXPECT_EQ(system->open(0), nullptr);
    EXPECT_EQ(system->open(-1), nullptr);
}

}  // namespace
}  // namespace velkaro

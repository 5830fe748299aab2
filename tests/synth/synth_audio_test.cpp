// The built-in synthesizer on a real audio server: a private PulseAudio
// daemon with a null sink whose monitor the tests record.
#include <gtest/gtest.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "midi/FluidSynthEngine.h"
#include "midi/PlatformMidi.h"
#include "midi/PlatformMidiSystem.h"
#include "midi/ShortMessage.h"
#include "tests/synth/MonitorRecorder.h"
#include "tests/synth/PulseServer.h"
#include "tests/synth/WaitFor.h"
#include "tests/synth/Signal.h"

namespace velkaro {
namespace {

using test::MonitorRecorder;
using test::PulseServer;
using test::ScopedEnv;
using namespace std::chrono_literals;

uint32_t NoteOn(int note, int velocity = 127) { return PackShortMessage(velocity, note, kNoteOn); }
constexpr uint32_t kFlute = 0x49C0;         // program 73
constexpr uint32_t kAllSoundOff = 0x78B0;  // controller 120

using test::WaitFor;

SynthOptions PulseOnly(std::chrono::milliseconds idle = 3000ms) {
    SynthOptions options;
    options.drivers = {"pulseaudio"};
    options.idleTimeout = idle;
    return options;
}

class SynthAudio : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new PulseServer;
        if (server_->start()) env_ = new ScopedEnv("PULSE_SERVER", server_->address());
    }
    static void TearDownTestSuite() {
        delete env_;
        delete server_;
        env_ = nullptr;
        server_ = nullptr;
    }
    void SetUp() override {
        if (DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
        if (!server_->running()) GTEST_SKIP() << "pulseaudio could not be started";
    }

    static PulseServer* server_;
    static ScopedEnv* env_;
};
PulseServer* SynthAudio::server_ = nullptr;
ScopedEnv* SynthAudio::env_ = nullptr;

TEST(PlatformDevices, WithoutSequencerOnlyTheSynthesizerIsListed) {
    if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
    auto system = CreatePlatformMidiSystem();
    EXPECT_EQ(system->deviceCount(), 1);
    EXPECT_EQ(system->productName(0), std::optional<std::string>(kSynthProductName));
    EXPECT_EQ(system->productName(-1), std::optional<std::string>(kMapperProductName));
    EXPECT_EQ(system->productName(1), std::nullopt);
    EXPECT_EQ(system->open(1), nullptr);
}

TEST_F(SynthAudio, MapperAndDeviceZeroOpenTheSynthesizerAndSound) {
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

TEST_F(SynthAudio, StreamStopsWhenIdleAndResumesAtTheNextNote) {
    FluidSynthEngine engine(PulseOnly(300ms));
    ASSERT_TRUE(engine.acquireAudio());
    engine.send(kFlute);
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    // Nothing played yet: no stream on the server, so nothing wakes it.
    EXPECT_TRUE(engine.audioStats().paused);
    EXPECT_EQ(test::CountSinkInputs(*server_), 0);

    engine.send(NoteOn(69));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    EXPECT_FALSE(engine.audioStats().paused);
    EXPECT_EQ(test::CountSinkInputs(*server_), 1);
    EXPECT_GT(MonitorRecorder(*server_).peakOver(0.3), 0.01);

    engine.send(kAllSoundOff);
    EXPECT_TRUE(WaitFor([&] { return engine.audioStats().paused; }));
    EXPECT_TRUE(WaitFor([&] { return test::CountSinkInputs(*server_) == 0; }));

    engine.send(NoteOn(69));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    const AudioOutputStats stats = engine.audioStats();
    EXPECT_FALSE(stats.paused);
    EXPECT_EQ(stats.resumes, 2u);
    EXPECT_GT(MonitorRecorder(*server_).peakOver(0.3), 0.01);
    EXPECT_TRUE(WaitFor([&] { return engine.audioStats().lastAudibleNs >= stats.lastWakeNs; }));
}

// Silence alone does not stop the stream while a voice is on: a note held at
// volume 0 is heard as soon as the volume comes up, with no new note to wake
// the stream.
TEST_F(SynthAudio, InaudibleHeldNoteKeepsTheStreamPlaying) {
    FluidSynthEngine engine(PulseOnly(200ms));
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
    EXPECT_TRUE(WaitFor([&] { return engine.audioStats().paused; }));
}

TEST_F(SynthAudio, StreamEndedByTheServerIsMadeAgainAtTheNextNote) {
    FluidSynthEngine engine(PulseOnly());
    ASSERT_TRUE(engine.acquireAudio());
    engine.send(kFlute);
    engine.send(NoteOn(69));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    ASSERT_TRUE(WaitFor([&] { return test::CountSinkInputs(*server_) == 1; }));
    ASSERT_TRUE(test::KillSinkInput(*server_, test::SinkInputs(*server_)->front()));
    ASSERT_TRUE(WaitFor([&] { return test::CountSinkInputs(*server_) == 0; }));

    engine.send(NoteOn(72));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    EXPECT_TRUE(WaitFor([&] { return test::CountSinkInputs(*server_) == 1; }));
    EXPECT_GT(MonitorRecorder(*server_).peakOver(0.3), 0.01);
}

TEST_F(SynthAudio, PlayingKeepsTheLowLatencyBuffer) {
    FluidSynthEngine engine(PulseOnly());
    ASSERT_TRUE(engine.acquireAudio());
    const int frames = engine.audioStats().bufferFrames;
    EXPECT_GE(frames, 2 * 64);
    EXPECT_LE(frames, 320);
}

TEST_F(SynthAudio, LastReleaseClosesTheStream) {
    FluidSynthEngine engine(PulseOnly());
    ASSERT_TRUE(engine.acquireAudio());
    ASSERT_TRUE(engine.acquireAudio());
    engine.releaseAudio();
    EXPECT_EQ(engine.audioDriver(), "pulseaudio");
    engine.releaseAudio();
    EXPECT_EQ(engine.audioDriver(), "");
}

TEST_F(SynthAudio, ServerThatGoesAwayAndComesBackIsUsedAgain) {
    PulseServer own;
    ASSERT_TRUE(own.start());
    ScopedEnv env("PULSE_SERVER", own.address());
    FluidSynthEngine engine(PulseOnly());
    ASSERT_TRUE(engine.acquireAudio());
    engine.send(NoteOn(69));
    ASSERT_TRUE(engine.waitUntilApplied(30s));

    own.stop();
    for (int note = 60; note < 72; ++note) engine.send(NoteOn(note));  // nothing to play on: no crash
    ASSERT_TRUE(engine.waitUntilApplied(30s));

    ASSERT_TRUE(own.start());
    std::this_thread::sleep_for(1100ms);  // reconnection is tried at most once a second
    engine.send(kFlute);
    engine.send(NoteOn(76));
    ASSERT_TRUE(engine.waitUntilApplied(30s));
    EXPECT_GT(MonitorRecorder(own).peakOver(0.3), 0.01);
}

TEST(SynthNoServer, NoAudioServerMeansTheSynthesizerDoesNotOpen) {
    ScopedEnv env("PULSE_SERVER", "unix:/nonexistent/velkaro/native");
    FluidSynthEngine engine(PulseOnly());
    EXPECT_FALSE(engine.acquireAudio());
    EXPECT_EQ(engine.audioDriver(), "");
    engine.send(NoteOn(60));  // still harmless
    EXPECT_TRUE(engine.waitUntilApplied(30s));
}

TEST(SynthNoServer, PlatformSystemReportsNoDeviceWithoutAnyAudio) {
    if (access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has sound devices";
    ScopedEnv env("PULSE_SERVER", "unix:/nonexistent/velkaro/native");
    auto system = CreatePlatformMidiSystem();
    EXPECT_EQ(system->open(0), nullptr);
    EXPECT_EQ(system->open(-1), nullptr);
}

}  // namespace
}  // namespace velkaro

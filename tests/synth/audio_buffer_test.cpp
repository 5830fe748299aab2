// The size of the synthesizer's own PulseAudio stream: small at first, one
// step larger after each underrun, never smaller again. The rule alone, then
// wired to a stream on a private PulseAudio daemon, where a render that
// stalls makes the underrun.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "midi/SynthAudio.h"
#include "midi/audio/BufferSteps.h"
#include "midi/audio/Retirer.h"
#include "tests/support/Wait.h"
#include "tests/synth/MonitorRecorder.h"
#include "tests/synth/PulseServer.h"

namespace velkaro {
namespace {

using namespace std::chrono_literals;

// Underruns of a stream whose buffer was of step `at`, with `granted`
// frames from the server (none: not known).
struct BufferCase {
    const char* what;
    std::vector<int> sizes;
    std::vector<int> underrunsAt;
    std::vector<bool> grew;  // what each underrun answers
    int framesAfter;
    std::vector<int> granted = {};
};

TEST(AudioBufferSteps, GrowOneStepPerUnderrunAndNeverShrink) {
    const std::vector<BufferCase> cases = {
        {"no underrun keeps the smallest", {320, 448, 640}, {}, {}, 320},
        {"one underrun takes the next size", {320, 448, 640}, {0}, {true}, 448},
        {"underruns before the stream took the larger size count once", {320, 448, 640}, {0, 0, 0},
         {true, false, false}, 448},
        {"each underrun of the new size grows again", {320, 448, 640}, {0, 1}, {true, true}, 640},
        {"at the largest it stays, however often it runs empty", {320, 448, 640}, {0, 1, 2, 2, 2},
         {true, true, false, false, false}, 640},
        {"a late underrun of an older size changes nothing", {320, 448, 640}, {0, 1, 0, 1}, {true, true, false, false},
         640},
        {"sizes are taken smallest first, once each", {640, 320, 320, 0, 448}, {0, 1}, {true, true}, 640},
        {"a single size never grows", {768}, {0, 0}, {false, false}, 768},
        {"no size at all is the fallback", {}, {0}, {false}, 1024},
        // pipewire-pulse grants 768 frames to a stream asking for 320.
        {"a grant above every size leaves nothing to grow to", {320, 448, 576, 768}, {0, 0}, {false, false}, 320,
         {768, 768}},
        {"sizes below the grant are skipped", {320, 448, 576, 768}, {0}, {true}, 768, {600}},
        {"a grant below the size asked for grows as usual", {320, 448, 576, 768}, {0, 1}, {true, true}, 576,
         {224, 352}},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.what);
        BufferSteps steps(c.sizes);
        for (size_t i = 0; i < c.underrunsAt.size(); ++i) {
            const int granted = i < c.granted.size() ? c.granted[i] : 0;
            EXPECT_EQ(steps.underrun(c.underrunsAt[i], granted), c.grew[i]) << i;
        }
        EXPECT_EQ(steps.frames(), c.framesAfter);
    }
}

// A tone, or silence once told to be quiet; a render may be told to stall,
// which holds the stream's thread as a busy machine would.
class StallingSource final : public AudioSource {
public:
    std::atomic<int> stallMs{0};
    std::atomic<bool> quiet{false};
    std::atomic<bool> idle{false};

    bool renderInterleaved(float* out, int frames) override {
        if (const int ms = stallMs.exchange(0)) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        const bool sound = !quiet.load();
        for (int i = 0; i < frames; ++i, ++t_) out[2 * i] = out[2 * i + 1] = sound ? 0.2f * std::sin(0.06f * t_) : 0;
        return sound;
    }
    bool renderPlanar(float* left, float* right, int frames) override {
        for (int i = 0; i < frames; ++i) left[i] = right[i] = 0;
        return false;
    }
    void outputIdle() override { idle.store(true); }

private:
    long t_ = 0;
};

using testing::WaitUntil;

// Stalls the render far longer than any of the buffers lasts, until `done`
// holds. A stall that lands while a grown buffer is still filling is not
// counted again, so it may take more than one.
bool StallUntil(StallingSource& source, testing::MonitorRecorder& monitor, const std::function<bool()>& done) {
    for (int i = 0; i < 5 && !done(); ++i) {
        source.stallMs.store(100);
        monitor.peakOver(0.5);
    }
    return done();
}

TEST(AudioBufferStream, UnderrunGrowsTheBufferOnceForThisAndLaterStreams) {
    testing::PulseServer server;
    if (!server.start()) GTEST_SKIP() << "pulseaudio could not be started";
    testing::ScopedEnv env("PULSE_SERVER", server.address());

    StallingSource source;
    AudioParams params;
    params.periodFrames = 64;
    BufferSteps steps({320, 640, 1280, 2560});
    const int largest = 3;
    params.idleFrames = 4800;
    Retirer retirer;
    auto output = OpenPulseOutput(source, params, steps, retirer);
    ASSERT_NE(output, nullptr);

    // The recording keeps the null sink playing in real time, so the stream
    // is drained as a device would drain it.
    testing::MonitorRecorder monitor(server);
    ASSERT_TRUE(monitor.ok());
    ::testing::internal::CaptureStderr();
    output->wake();
    EXPECT_GT(monitor.peakOver(0.3), 0.05);
    // A slow build (the sanitizers, a loaded machine) may already have run
    // short as the stream started: the stall then grows the buffer from there.
    const int start = output->stats().bufferSteps;
    if (start == largest) {
        ::testing::internal::GetCapturedStderr();
        output->mute();
        GTEST_SKIP() << "the stream ran short " << start << " times before the stall";
    }
    const int smallFrames = output->stats().bufferFrames;

    // Run empty: one step larger.
    ASSERT_TRUE(StallUntil(source, monitor, [&] { return output->stats().bufferSteps != start; }));
    // One step, or more where the server had granted more than the next
    // size already (a loaded server raises what it grants).
    EXPECT_GT(output->stats().bufferSteps, start);
    EXPECT_GE(output->stats().underflows, 1u);
    EXPECT_TRUE(WaitUntil([&] { return output->stats().bufferFrames > smallFrames; }));
    ASSERT_TRUE(StallUntil(source, monitor, [&] { return output->stats().bufferSteps == largest; }));

    // Again at the largest size: counted, but there is nothing to grow to.
    const uint64_t before = output->stats().underflows;
    EXPECT_TRUE(StallUntil(source, monitor, [&] { return output->stats().underflows > before; }));
    EXPECT_EQ(output->stats().bufferSteps, largest);
    const int grownFrames = output->stats().bufferFrames;

    // Stopped when idle and made again at the next wake: as large as before.
    source.quiet.store(true);
    EXPECT_TRUE(WaitUntil([&] {
        monitor.peakOver(0.05);
        return source.idle.load();
    }));
    output->pauseIfIdle();
    ASSERT_TRUE(output->stats().paused);
    source.quiet.store(false);
    output->wake();
    EXPECT_GT(monitor.peakOver(0.3), 0.05);
    EXPECT_EQ(output->stats().resumes, 2u);
    EXPECT_EQ(output->stats().bufferSteps, largest);
    EXPECT_EQ(output->stats().bufferFrames, grownFrames);

    // Each growth said once, the last one (to the largest size) included.
    const std::string said = ::testing::internal::GetCapturedStderr();
    for (const char* ms : {"13.3", "26.7", "53.3"}) {
        const std::string growth =
            std::string("velkaro: the audio ran short (underrun); its buffer grows to ") + ms + " ms";
        if (std::string(ms) == "53.3") {
            EXPECT_NE(said.find(growth), std::string::npos) << said;
        }
        EXPECT_EQ(said.find(growth), said.rfind(growth)) << "said more than once: " << said;
    }

    // A stream of a new connection (the server came back) starts at the
    // size the run has grown to.
    output->mute();
    retirer.retire(std::move(output));
    auto again = OpenPulseOutput(source, params, steps, retirer);
    ASSERT_NE(again, nullptr);
    again->wake();
    EXPECT_GT(monitor.peakOver(0.3), 0.05);
    EXPECT_EQ(again->stats().bufferSteps, largest);
    EXPECT_EQ(again->stats().bufferFrames, grownFrames);
    again->mute();
    retirer.retire(std::move(again));
}

}  // namespace
}  // namespace velkaro

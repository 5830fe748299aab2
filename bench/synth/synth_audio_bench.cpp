// Timings of the built-in synthesizer's audio stream on each audio server a
// desktop has, PulseAudio and PipeWire, one after the other in one run:
//   - opening device 0 (what start-up pays before the window shows) and
//     closing it;
//   - the cost of send() to the caller while the sound font loads;
//   - resume after idle: from the note-on sent to a stopped stream until the
//     stream is running again (wake done: the note's first block rendered
//     and the stream resumed) and until the server reports playback started
//     (PipeWire's stream renders into the cycle the sink plays: both at once).
// Runs its own PulseAudio daemon and PipeWire session, each with a null sink,
// unless --system-server is given (then the session's server is used, as
// PULSE_SERVER and PipeWire's own variables say).
//
// Usage: bench_synth_audio [--system-server] [--server pulseaudio|pipewire]
//            [--resumes N] [--driver NAME]...
//   --driver: the outputs whose resume is timed (default: our own stream of
//   the server, and on PulseAudio also FluidSynth's own PulseAudio driver).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "midi/FluidSynthEngine.h"
#include "midi/PlatformMidi.h"
#include "tests/support/Wait.h"
#include "tests/synth/MonitorRecorder.h"
#include "tests/synth/PipeWireServer.h"
#include "tests/synth/PulseServer.h"

namespace {

using namespace std::chrono_literals;
using velkaro::SteadyNowNs;
using velkaro::testing::WaitUntil;

struct Figures {
    std::vector<double> ms;
    void add(int64_t ns) { ms.push_back(static_cast<double>(ns) / 1e6); }
    double quantile(double q) {
        if (ms.empty()) return 0;
        std::sort(ms.begin(), ms.end());
        const size_t i = std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size() - 1) + 0.5));
        return ms[i];
    }
    void print(const char* what) {
        std::printf("%-52s n=%-4zu median %8.3f ms   p99 %8.3f ms   max %8.3f ms\n", what, ms.size(),
                    quantile(0.5), quantile(0.99), quantile(1.0));
    }
};


// Opening as start-up does: the system is created, the window is built
// (`headStart`, while the external ports are listed and the synthesizer is
// prewarmed), then the device menu is filled and device 0 opened.
void BenchOpenClose(int runs, std::chrono::milliseconds headStart) {
    Figures count, open, close;
    for (int i = 0; i < runs; ++i) {
        auto system = velkaro::CreatePlatformMidiSystem();
        std::this_thread::sleep_for(headStart);
        int64_t t0 = SteadyNowNs();
        const int devices = system->deviceCount();
        int64_t t1 = SteadyNowNs();
        auto port = system->open(0);
        int64_t t2 = SteadyNowNs();
        if (!port || devices < 1) {
            std::printf("open(0) failed: no audio server?\n");
            return;
        }
        count.add(t1 - t0);
        open.add(t2 - t1);
        std::this_thread::sleep_for(50ms);
        t0 = SteadyNowNs();
        port.reset();
        close.add(SteadyNowNs() - t0);
    }
    const std::string after = " " + std::to_string(headStart.count()) + " ms after creation";
    count.print(("deviceCount()" + after).c_str());
    open.print(("open(0)" + after).c_str());
    close.print("close of device 0");
}

// The audio stream alone: connection to the server and a stream that is
// not playing yet.
void BenchStreamOpen(const std::string& driver, int runs) {
    Figures open;
    velkaro::SynthOptions options;
    options.drivers = {driver};
    velkaro::FluidSynthEngine engine(options);
    engine.waitUntilApplied(30s);
    for (int i = 0; i < runs; ++i) {
        const int64_t t0 = SteadyNowNs();
        const bool ok = engine.acquireAudio();
        open.add(SteadyNowNs() - t0);
        if (!ok) return;
        engine.releaseAudio();
    }
    open.print(("audio stream open (own " + driver + " stream)").c_str());
}

void BenchSendWhileLoading(int runs) {
    Figures send;
    for (int i = 0; i < runs; ++i) {
        velkaro::SynthOptions options;
        options.drivers.clear();
        velkaro::FluidSynthEngine engine(options);
        for (int n = 0; n < 200 && !engine.ready(); ++n) {
            const int64_t t0 = SteadyNowNs();
            engine.send(0x7F3C90u + static_cast<uint32_t>(n % 24) * 256u);
            send.add(SteadyNowNs() - t0);
            std::this_thread::sleep_for(1ms);
        }
        engine.waitUntilApplied(30s);
    }
    send.print("send() while the sound font loads");
}

// Resume after idle. With `server` a monitor recorder runs meanwhile and
// keeps the null sink at low latency, as a device that is playing anyway; an
// idle null sink otherwise starts new streams only after working off the
// seconds of latency it had configured, which a real device would rewind.
template <typename Server>
void BenchResume(const std::string& driver, int resumes, Server* server) {
    velkaro::SynthOptions options;
    options.drivers = {driver};
    options.idleTimeout = 100ms;
    options.effects = false;  // no reverb tail to wait for
    velkaro::FluidSynthEngine engine(options);
    if (!engine.acquireAudio()) {
        std::printf("%s: the audio output does not open\n", driver.c_str());
        return;
    }
    engine.waitUntilApplied(30s);

    std::atomic<bool> recording{server != nullptr};
    std::thread recorder;
    if (server)
        recorder = std::thread([&] {
            velkaro::testing::MonitorRecorder monitor(*server);
            while (recording.load() && monitor.peakOver(0.05) >= 0) {
            }
        });

    Figures wake, rendered, started;
    const uint64_t underflowsBefore = engine.audioStats().underflows;
    int missed = 0;
    // The first round is a warm-up and not counted.
    for (int i = -1; i < resumes; ++i) {
        if (!WaitUntil([&] { return engine.audioStats().paused; }, 10s, 200us)) {
            std::printf("%s: the stream did not stop when idle\n", driver.c_str());
            break;
        }
        std::this_thread::sleep_for(20ms);
        const int64_t sent = SteadyNowNs();
        engine.send(0x7F4590);  // note 69
        const bool ok = WaitUntil([&] { return engine.audioStats().lastRenderedNs >= sent; }, 5s, 200us) &&
                        WaitUntil([&] { return engine.audioStats().lastAudibleNs >= sent; }, 5s, 200us);
        const velkaro::AudioOutputStats stats = engine.audioStats();
        if (i < 0) {
        } else if (!ok) {
            ++missed;
        } else {
            wake.add(stats.lastWakeNs - sent);
            rendered.add(stats.lastRenderedNs - sent);
            started.add(stats.lastAudibleNs - sent);
        }
        std::this_thread::sleep_for(40ms);
        engine.send(0x0078B0);  // all sound off: idle again
    }
    recording.store(false);
    if (recorder.joinable()) recorder.join();

    const std::string label = "resume [" + driver + (server ? ", sink kept running]" : "]");
    wake.print((label + " wake begun").c_str());
    rendered.print((label + " first block written").c_str());
    started.print((label + " playback started").c_str());
    const velkaro::AudioOutputStats stats = engine.audioStats();
    std::printf("%-52s buffer %d frames (%.1f ms), underflows %llu, missed %d\n", label.c_str(),
                stats.bufferFrames, stats.bufferFrames / 48.0,
                static_cast<unsigned long long>(stats.underflows - underflowsBefore), missed);
}

// Every figure on one server; `server` is null for the session's own.
template <typename Server>
void BenchServer(const std::string& own, std::vector<std::string> drivers, int resumes, Server* server) {
    if (drivers.empty()) drivers = own == "pulseaudio" ? std::vector<std::string>{own, "fluid:pulseaudio"}
                                                       : std::vector<std::string>{own};
    std::printf("\n--- %s%s\n", own == "pulseaudio" ? "PulseAudio" : "PipeWire",
                server ? " (a private server with a null sink)" : " (the session's server)");
    BenchOpenClose(20, 0ms);
    BenchOpenClose(20, 30ms);
    BenchStreamOpen(own, 20);
    for (const std::string& driver : drivers) {
        const int n = driver.rfind("fluid:", 0) == 0 ? std::min(resumes, 20) : resumes;
        BenchResume<Server>(driver, n, nullptr);
        if (server) BenchResume(driver, n, server);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool systemServer = false;
    int resumes = 100;
    std::vector<std::string> drivers, servers;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--system-server")) systemServer = true;
        else if (!std::strcmp(argv[i], "--resumes") && i + 1 < argc) resumes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--driver") && i + 1 < argc) drivers.push_back(argv[++i]);
        else if (!std::strcmp(argv[i], "--server") && i + 1 < argc) servers.push_back(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: %s [--system-server] [--server pulseaudio|pipewire] [--resumes N] [--driver NAME]...\n",
                         argv[0]);
            return 2;
        }
    }
    if (servers.empty()) servers = {"pulseaudio", "pipewire"};

    std::printf("sound font: %s\n", velkaro::DefaultSoundFont().c_str());
    BenchSendWhileLoading(3);
    int failed = 0;
    for (const std::string& which : servers) {
        if (systemServer) {
            BenchServer<velkaro::testing::PulseServer>(which, drivers, resumes, nullptr);
        } else if (which == "pipewire") {
            velkaro::testing::PipeWireServer server;
            if (!server.start()) {
                std::fprintf(stderr, "PipeWire could not be started:\n%s", server.log().c_str());
                ++failed;
                continue;
            }
            velkaro::testing::PipeWireServer::ClientScope scope(server);
            BenchServer(which, drivers, resumes, &server);
        } else {
            velkaro::testing::PulseServer server;
            if (!server.start()) {
                std::fprintf(stderr, "pulseaudio could not be started\n");
                ++failed;
                continue;
            }
            // Only PulseAudio answers: the default order falls back to it.
            velkaro::testing::PulseServer::ClientScope scope(server);
            BenchServer(which, drivers, resumes, &server);
        }
    }
    return failed ? 1 : 0;
}

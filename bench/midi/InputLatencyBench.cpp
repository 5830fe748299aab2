// Added latency of the MIDI input: from the moment a message reaches the
// input's receiver on the port's thread (as RtMidi calls it) to the moment
// the output sends the resulting word, with the window's thread scheduled as
// the program's is (a keyboard-loop pass whenever the event loop is about to
// sleep). Messages come from another thread 1 to 3 ms apart, at moments
// unrelated to the loop, as a player's do, so each one finds the loop
// asleep; then a burst of 1,000 at once.
//
// With --metronome the same is measured twice, side by side: alone, and
// while the metronome clicks on the same output at tempo 120 (its timer on
// the same event loop, its clicks not counted as sends).
//
//   bench_midi_input [messages] [--metronome]
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/MetronomeTimer.h"
#include "bench/LatencyStats.h"
#include "core/Clock.h"
#include "core/RunSignal.h"
#include "midi/Metronome.h"
#include "midi/MidiOutput.h"
#include "midi/ShortMessage.h"
#include "performance/InputPlayer.h"
#include "performance/KeyLights.h"
#include "performance/KeyMap.h"
#include "performance/PollingLoop.h"
#include "performance/Recorder.h"
#include "tests/fakes/Fakes.h"

namespace {

using namespace velkaro;

// An output that notes when each word was sent (the metronome's clicks on
// the percussion channel are only counted).
class StampingSystem final : public MidiSystem {
public:
    std::vector<int64_t> sentNs;
    std::atomic<size_t> count{0};
    size_t clicks = 0;
    int deviceCount() override { return 1; }
    std::optional<std::string> productName(int) override { return std::string("stamp"); }
    std::unique_ptr<MidiPort> open(int) override { return std::make_unique<Port>(*this); }

private:
    struct Port final : MidiPort {
        explicit Port(StampingSystem& s) : s_(s) {}
        void sendShort(uint32_t word) override {
            if ((word & 0x0F) == kPercussionChannel) {
                ++s_.clicks;
                return;
            }
            s_.sentNs.push_back(SteadyNowNs());
            s_.count.store(s_.sentNs.size(), std::memory_order_release);
        }
        StampingSystem& s_;
    };
};

using velkaro::bench::Stats;
using velkaro::bench::Summarize;

using velkaro::bench::LoadAverage;

// One measurement; true when every message was sent.
bool Measure(int messages, bool clicking) {

    StampingSystem system;
    MidiOutput out(system);
    out.Open(0);
    testing::FakeMidiInputs inputs;
    inputs.names = {"keyboard"};
    KeyStateTable keys;
    BuildKeyMap(keys, 5);
    KeyLights lights(keys);
    testing::AppendingHost host;
    Recorder recorder(host);
    recorder.SetRecordingOn(true);
    SteadyClock clock;
    InputPlayer player(inputs, out, keys, lights, recorder, clock);
    player.DrainOnEventLoop();
    if (!player.Open("keyboard")) return 1;

    // The keyboard loop, as the program runs it.
    RunSignal run;
    testing::FakeKeySource source;
    PollingLoop loop(run, keys, out, source, clock, host, host, host, lights, recorder);
    QObject context;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &context,
                     [&] { loop.Pass(); });

    Metronome metronome(clock, out);
    MetronomeTimer metronomeTimer(metronome);
    if (clicking) {
        metronome.Start(120);
        metronomeTimer.Due();
    }

    std::vector<int64_t> arrivedNs;
    arrivedNs.reserve(static_cast<size_t>(messages) + 1000);
    std::atomic<bool> finished{false};
    std::thread port([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pauseUs(1000, 3000);
        for (int i = 0; i < messages; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
            const uint8_t note = static_cast<uint8_t>(48 + (i / 2) % 36);
            const std::vector<uint8_t> bytes = {0x90, note, static_cast<uint8_t>(i % 2 ? 0 : 100)};
            arrivedNs.push_back(SteadyNowNs());
            inputs.Play(bytes);
            // The next one waits until this one was sent: one latency each.
            while (system.count.load(std::memory_order_acquire) < arrivedNs.size()) std::this_thread::yield();
        }
        // A burst: 1,000 controller messages at once.
        const int64_t burstStart = SteadyNowNs();
        for (int i = 0; i < 1000; ++i) {
            arrivedNs.push_back(burstStart);
            inputs.Play({0xB0, 1, static_cast<uint8_t>(i % 128)});
        }
        finished = true;
    });
    QEventLoop events;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &events, [&] {
        if (finished && system.count.load() >= static_cast<size_t>(messages) + 1000) events.quit();
    });
    check.start(10);
    events.exec();
    port.join();

    std::vector<double> us;
    for (int i = 0; i < messages; ++i)
        us.push_back(
            static_cast<double>(system.sentNs[static_cast<size_t>(i)] - arrivedNs[static_cast<size_t>(i)]) /
            1000.0);
    const Stats one = Summarize(us);
    const double burstUs =
        static_cast<double>(system.sentNs.back() - arrivedNs[static_cast<size_t>(messages)]) / 1000.0;
    metronome.Stop();
    std::printf("MIDI input port -> SendNote, %d messages 1-3 ms apart%s:\n", messages,
                clicking ? ", the metronome clicking at 120" : "");
    std::printf("  median %.1f us, p99 %.1f us, max %.1f us (goal: p99 <= 1000 us)\n", one.median, one.p99,
                one.max);
    std::printf("  burst of 1000: all %zu sent, the last %.1f us after the first arrived\n",
                system.sentNs.size() - static_cast<size_t>(messages), burstUs);
    if (clicking) std::printf("  clicks sent meanwhile: %zu\n", system.clicks);
    std::printf("  load average: %s\n", LoadAverage().c_str());
    return system.sentNs.size() == arrivedNs.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int messages = 2000;
    bool metronome = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--metronome") metronome = true;
        else messages = std::max(10, std::atoi(argv[i]));
    }
    bool ok = Measure(messages, false);
    if (metronome) ok = Measure(messages, true) && ok;
    return ok ? 0 : 1;
}

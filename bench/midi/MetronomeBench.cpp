// The metronome's clicks against its beat grid, as the program sends them:
// the Metronome woken by its MetronomeTimer on a Qt event loop of the
// window's thread, with the keyboard loop's passes running whenever the
// event loop is about to sleep, on the steady clock. Each click's send is
// stamped and compared with its beat's time on the grid (beat k at the
// start + k × 60 s / tempo): the lateness p50/p99/max, the clicks skipped,
// and the drift (the least-squares slope of the lateness over the run, in
// microseconds per minute; zero when nothing adds up).
//
//   bench_metronome [seconds (60)] [tempo (120)]
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/MetronomeTimer.h"
#include "bench/LatencyStats.h"
#include "core/Clock.h"
#include "midi/Metronome.h"
#include "midi/MidiOutput.h"

namespace {

using namespace velkaro;

// An output that stamps every click (a note-on with a velocity).
class StampingSystem final : public MidiSystem {
public:
    std::vector<int64_t> clickNs;
    int deviceCount() override { return 1; }
    std::optional<std::string> productName(int) override { return std::string("stamp"); }
    std::unique_ptr<MidiPort> open(int) override { return std::make_unique<Port>(*this); }

private:
    struct Port final : MidiPort {
        explicit Port(StampingSystem& s) : s_(s) {}
        void sendShort(uint32_t word) override {
            if ((word >> 16) != 0) s_.clickNs.push_back(SteadyNowNs());
        }
        StampingSystem& s_;
    };
};

using velkaro::bench::LoadAverage;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(5.0, std::atof(argv[1])) : 60.0;
    const int32_t tempo = argc > 2 ? std::clamp(std::atoi(argv[2]), 10, 500) : 120;
    std::printf("metronome: %.0f s at tempo %d; load average before: %s\n", seconds, tempo,
                LoadAverage().c_str());

    StampingSystem system;
    MidiOutput out(system);
    out.Open(0);
    SteadyClock clock;
    Metronome metronome(clock, out);
    MetronomeTimer timer(metronome);
    // A pass of the keyboard loop costs some microseconds whenever the event
    // loop is about to sleep; here an empty one stands for it.
    int passes = 0;
    QObject context;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &context,
                     [&] { ++passes; });

    metronome.Start(tempo);
    const int64_t startNs = metronome.BeatNs(0);
    timer.Due();
    QEventLoop events;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &events, &QEventLoop::quit);
    events.exec();
    metronome.Stop();

    // Each click to its beat: the nearest one on the grid.
    std::vector<double> lateUs, atMin;
    std::vector<int64_t> beats;
    for (int64_t ns : system.clickNs) {
        const double beat = static_cast<double>(ns - startNs) * tempo / 60e9;
        const int64_t k = static_cast<int64_t>(beat + 0.5);
        beats.push_back(k);
        lateUs.push_back(static_cast<double>(ns - metronome.BeatNs(k)) / 1000.0);
        atMin.push_back(static_cast<double>(ns - startNs) / 60e9);
    }
    if (lateUs.size() < 3) {
        std::printf("metronome: only %zu clicks\n", lateUs.size());
        return 1;
    }
    const int64_t expected = beats.back() + 1;
    double mx = 0, my = 0;
    for (size_t i = 0; i < lateUs.size(); ++i) {
        mx += atMin[i];
        my += lateUs[i];
    }
    mx /= static_cast<double>(lateUs.size());
    my /= static_cast<double>(lateUs.size());
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < lateUs.size(); ++i) {
        sxy += (atMin[i] - mx) * (lateUs[i] - my);
        sxx += (atMin[i] - mx) * (atMin[i] - mx);
    }
    const velkaro::bench::Stats late = velkaro::bench::Summarize(lateUs);
    std::vector<double> absUs;
    for (double us : lateUs) absUs.push_back(std::abs(us));
    const velkaro::bench::Stats off = velkaro::bench::Summarize(absUs);
    std::printf("  clicks sent %zu of %lld beats (%lld skipped)\n", lateUs.size(),
                static_cast<long long>(expected), static_cast<long long>(expected) - static_cast<long long>(lateUs.size()));
    std::printf("  send after its beat: median %.1f us, p99 %.1f us, max %.1f us; |off the grid| p99 %.1f us\n",
                late.median, late.p99, late.max, off.p99);
    std::printf("  drift: %.2f us per minute (least squares over the run)\n", sxx > 0 ? sxy / sxx : 0.0);
    std::printf("  keyboard-loop turns: %d; load average after: %s\n", passes, LoadAverage().c_str());
    return off.p99 <= 1000.0 ? 0 : 1;
}

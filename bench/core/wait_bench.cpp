// How close WaitMs ends to its deadline on Qt's event loop, and how much
// processor it burns while it waits.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <ctime>
#include <vector>

#include "app/LoopDriver.h"
#include "midi/Wait.h"

namespace {

class NullSystem final : public velkaro::MidiSystem {
public:
    int deviceCount() override { return 0; }
    std::optional<std::string> productName(int) override { return std::nullopt; }
    std::unique_ptr<velkaro::MidiPort> open(int) override { return nullptr; }
};

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void BM_WaitMsDeadlineError(benchmark::State& st) {
    const int ms = static_cast<int>(st.range(0));
    velkaro::RunSignal run;
    velkaro::SteadyClock clock;
    velkaro::QtEventPump pump(clock);
    NullSystem sys;
    velkaro::MidiOutput out(sys);
    velkaro::Waiter waiter(run, clock, pump, out);
    std::vector<double> errorsUs;
    const double cpu0 = CpuSeconds();
    const int64_t wall0 = clock.NowNs();
    for (auto _ : st) {
        const int64_t start = clock.NowNs();
        waiter.WaitMs(ms);
        const int64_t end = clock.NowNs();
        errorsUs.push_back((end - start - int64_t{ms} * 1000000) / 1000.0);
    }
    const double wall = (clock.NowNs() - wall0) * 1e-9;
    std::sort(errorsUs.begin(), errorsUs.end());
    auto pct = [&](double p) { return errorsUs[static_cast<size_t>(p * (errorsUs.size() - 1))]; };
    st.counters["err_p50_us"] = pct(0.5);
    st.counters["err_p99_us"] = pct(0.99);
    st.counters["err_max_us"] = errorsUs.back();
    st.counters["cpu_pct"] = 100.0 * (CpuSeconds() - cpu0) / wall;
}
BENCHMARK(BM_WaitMsDeadlineError)->Arg(1)->Arg(10)->Arg(125)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

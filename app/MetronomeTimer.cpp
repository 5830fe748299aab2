#include "app/MetronomeTimer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/ErrorReport.h"
#include "midi/Metronome.h"

namespace velkaro {

MetronomeTimer::MetronomeTimer(Metronome& metronome, QObject* parent)
    : QObject(parent), metronome_(metronome) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { RunHandler([this] { Due(); }); });
}

void MetronomeTimer::Arm() {
    const int64_t next = metronome_.NextClickNs();
    if (next == Metronome::kNever) {
        timer_.stop();
        return;
    }
    const int64_t now = metronome_.clock().NowNs();
    int64_t ms = std::max<int64_t>(next - kLeadNs - now, 0) / 1'000'000;
    if (ms == 0 && next > now) ms = 1;  // a clock that did not move on while we slept
    timer_.start(std::chrono::milliseconds(ms));
}

void MetronomeTimer::Due() {
    if (!metronome_.On()) {
        timer_.stop();
        return;
    }
    const int64_t early = metronome_.NextClickNs() - metronome_.clock().NowNs();
    // Woken earlier than the lead (the timer was armed before a change):
    // armed again.
    if (early > kLeadNs + 1'000'000) {
        Arm();
        return;
    }
    if (early > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(early));
    metronome_.Service();
    Arm();
}

}  // namespace velkaro

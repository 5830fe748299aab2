#include "notes/DemoTunes.h"

#include <array>
#include <cmath>

#include "midi/TimeLine.h"

namespace velkaro {

int64_t TruncatedProduct(int64_t base, double factor) {
    const double b = static_cast<double>(base);
    const double p = b * factor;                // the product, rounded
    const double err = std::fma(b, factor, -p);  // exact remainder: b × factor = p + err
    double t = std::trunc(p);
    // Rounding can land on a whole number the exact product does not reach.
    if (t == p && err != 0) {
        if (p > 0 && err < 0) t -= 1;
        else if (p < 0 && err > 0) t += 1;
    }
    return static_cast<int64_t>(t);
}

int64_t StepLength::Ms(int32_t base) const {
    switch (kind) {
        case Kind::Times: return int64_t{base} * k;
        case Kind::Over: return int64_t{base} / k;  // C++ division truncates toward zero
        case Kind::Scaled: return TruncatedProduct(base, factor);
    }
    return 0;
}

namespace {

constexpr TuneStep N(int32_t offset, StepLength length = Times(1)) { return {false, offset, length}; }
constexpr TuneStep R(StepLength length) { return {true, 0, length}; }

// Offsets from 12 × CurrentOctave; at octave 5 offset 0 is middle C (60).

// "Кукарача" in C major, B = 115 ms. Every note is one unit; the rests after
// them give the song its long syllables.
constexpr StepLength x2 = Times(2), x3 = Times(3), x4 = Times(4);
constexpr TuneStep kCucaracha[] = {
    // la cucaracha, la cucaracha
    N(-5), N(-5), N(-5), N(0), R(x2), N(4), R(x2),
    N(-5), N(-5), N(-5), N(0), R(x2), N(4), R(x3),
    // ya no puede caminar
    N(0), N(0), N(-1), N(-1), R(x2), N(-3), N(-3), N(-5), R(x4),
    // porque no tiene, porque le falta
    N(-5), N(-5), N(-5), N(-1), R(x2), N(2), R(x2),
    N(-5), N(-5), N(-5), N(-1), R(x2), N(2), R(x3),
    // marihuana que fumar
    N(7), N(9), N(7), N(5), R(x2), N(4), N(2), N(0),
};

// "Рыжий Конь": a gallop in G major, B = 250 ms; short lifts between the
// phrases, a slowing cadence at the end.
constexpr StepLength h = Times(2);
constexpr StepLength lift = Over(8);
constexpr TuneStep kRedHorse[] = {
    N(-10), N(-5), N(-5), N(-1), N(2), N(2, h), R(lift),
    N(4), N(2), N(-1), N(-5), N(-3), N(-1, h), R(lift),
    N(-3), N(0), N(4), N(2), N(0), N(-3, h), R(lift),
    N(-6), N(-3), N(2), N(0), N(-1, h), R(lift),
    N(-10), N(-5), R(lift), N(-5), N(-1), N(2), N(7, h), R(lift),
    N(6), N(4), N(2), N(4), N(6), N(7, h), R(Over(12)),
    N(4), N(0), N(-3), N(-6), N(-10, h), R(Over(16)),
    N(-5), N(-1), N(2), N(0, Scaled(1.2)), N(-6, Scaled(1.5)), R(Over(20)), N(-5, h),
};

// "А может быть ворона": hops up to the high "кар-кар", B = 1500 ms
// (eighths of 187 ms, quarters of 375 ms).
constexpr StepLength e = Over(8), Q = Over(4);
constexpr TuneStep kCrow[] = {
    N(2, e), N(7, e), N(11, e), N(14, e), N(19, e), N(19, e), N(14, Q),
    N(16, e), N(14, e), N(12, e), N(11, e), N(9, e), N(11, e), N(7, e), R(e),
    N(2, e), N(7, e), N(11, e), N(14, e), N(19, e), N(19, e), N(14, Q),
    N(18, e), N(16, e), N(14, e), N(12, e), N(11, e), N(9, e), N(6, e), N(7, Q),
    N(12, e), N(12, e), N(12, e), N(16, e), N(14, e), N(12, e), N(11, e), N(11, e), R(e),
    N(11, e), N(12, e), N(14, e), N(16, e), N(18, e), N(19, Q), N(14, e), N(11, e), N(9, e),
    N(6, e), N(7, Q),
};

const std::array<DemoTune, 3> kTunes = {{
    {115, kCucaracha},  // "Кукарача"
    {250, kRedHorse},   // "Рыжий Конь"
    {1500, kCrow},      // "А может быть ворона"
}};

}  // namespace

const DemoTune& GetDemoTune(int number) { return kTunes.at(static_cast<size_t>(number - 1)); }

void DemoTunePlayer::PlayTune(const DemoTune& tune, int32_t baseMs) {
    TimeLine line(waiter_);
    for (const TuneStep& step : tune.steps) {
        if (line.Stopped()) return;
        const int64_t ms = step.length.Ms(baseMs);
        if (step.rest)
            line.Rest(ms);
        else
            line.Note(12 * octave_() + step.offset, 127, ms);
    }
}

void DemoTunePlayer::Click(int number) {
    if (waiter_.PlaybackBusy()) return;
    const DemoTune& tune = GetDemoTune(number);
    PlayTune(tune, tune.baseMs);
}

}  // namespace velkaro

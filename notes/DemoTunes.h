#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "midi/Wait.h"

namespace velkaro {

// The length of a tune step, written in terms of the tune's base unit B
// (milliseconds): k × B, B / k (integer division truncating toward zero) or
// B × c with a floating-point factor c (the exact product, truncated toward
// zero).
struct StepLength {
    enum class Kind : uint8_t { Times, Over, Scaled };
    Kind kind = Kind::Times;
    int32_t k = 1;       // multiplier (Times) or divisor (Over)
    double factor = 1;   // Scaled

    int64_t Ms(int32_t base) const;
};

constexpr StepLength Times(int32_t k) { return {StepLength::Kind::Times, k, 1}; }
constexpr StepLength Over(int32_t k) { return {StepLength::Kind::Over, k, 1}; }
constexpr StepLength Scaled(double c) { return {StepLength::Kind::Scaled, 1, c}; }

// B × c exactly as the real product of B and the double c, truncated toward
// zero (250 × 1.2 is 299: the double nearest 1.2 lies just below it).
int64_t TruncatedProduct(int64_t base, double factor);

// One step of a tune: a note, an offset from 12 × CurrentOctave, or a rest.
struct TuneStep {
    bool rest = false;
    int32_t offset = 0;  // notes only
    StepLength length;
};

// A built-in tune: the base unit its menu command plays it with, and its
// steps.
struct DemoTune {
    int32_t baseMs;
    std::span<const TuneStep> steps;
};

// The three demo tunes, number 1 to 3 ("Кукарача", "Рыжий Конь",
// "\"А может быть ворона\""). Any other number is a programming error.
const DemoTune& GetDemoTune(int number);

// Plays the demo tunes through the waiter's timed notes and waits, on the
// instrument last sent (no program change), at velocity 127, each note at
// 12 × CurrentOctave + offset with the octave read when its step starts.
// Steps follow one another without a pause on one time line: every onset is
// the sum of the lengths before it, so late wake-ups do not add up. When the
// run signal stops, the remaining steps run through at once.
class DemoTunePlayer {
public:
    // octave: the key map's octave now (CurrentOctave).
    DemoTunePlayer(Waiter& waiter, std::function<int32_t()> octave)
        : waiter_(waiter), octave_(std::move(octave)) {}

    // The routines, with the base unit in milliseconds. They return when the
    // last step has ended.
    void PlayDemoTune1(int32_t baseMs) { PlayTune(GetDemoTune(1), baseMs); }
    void PlayDemoTune2(int32_t baseMs) { PlayTune(GetDemoTune(2), baseMs); }
    void PlayDemoTune3(int32_t baseMs) { PlayTune(GetDemoTune(3), baseMs); }
    void PlayTune(const DemoTune& tune, int32_t baseMs);

    // The menu commands (F1, F2, F3): nothing while PlaybackBusy is set,
    // otherwise the tune at its own base unit (115, 250, 1500 ms).
    void N6Click() { Click(1); }
    void N7Click() { Click(2); }
    void N8Click() { Click(3); }
    void Click(int number);

private:
    Waiter& waiter_;
    std::function<int32_t()> octave_;
};

}  // namespace velkaro

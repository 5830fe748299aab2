#pragma once
#include <cstdint>
#include <limits>

#include "core/Clock.h"
#include "midi/MidiOutput.h"

namespace velkaro {

// The metronome's clicks: General MIDI percussion (channel 10) through the
// chosen output, a high wood block on the first beat of a bar and a low one
// on the others.
//
// Every click lies on one beat grid: beat k sounds at origin + k × 60 s /
// tempo, each time computed from the origin, so that late wake-ups never add
// up to a drift. A tempo change takes the last click as the new origin, so
// the next click comes one beat of the new tempo after it. A click that
// could not be sent within kLateNs of its time (the thread was held up) is
// skipped rather than sent late, and the clicks after it stay on the grid.
//
// Nothing runs while it is off. It does not wait itself: the owner calls
// Service() at (or a little after) NextClickNs(), on the thread that sends
// to the output (the window's). Not thread-safe.
class Metronome {
public:
    static constexpr int32_t kAccentNote = 76;  // Hi Wood Block
    static constexpr int32_t kBeatNote = 77;    // Low Wood Block
    static constexpr int32_t kAccentVelocity = 127;
    static constexpr int32_t kBeatVelocity = 96;
    static constexpr int64_t kLateNs = 20'000'000;
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    // Beats per bar that the menu offers.
    static constexpr int32_t kBarLengths[4] = {2, 3, 4, 6};

    Metronome(Clock& clock, MidiOutput& out) : clock_(clock), out_(out) {}
    ~Metronome() { Stop(); }
    Metronome(const Metronome&) = delete;
    Metronome& operator=(const Metronome&) = delete;

    Clock& clock() { return clock_; }
    bool On() const { return on_; }
    // Starts clicking at tempo (beats per minute, 10..500): a downbeat is due
    // now. Already on: a new bar starts now.
    void Start(int32_t tempo);
    // Stops; the sounding click is released.
    void Stop();
    // A new bar starts now: a downbeat is due at once.
    void Restart();

    int32_t Tempo() const { return tempo_; }
    void SetTempo(int32_t tempo);
    int32_t BeatsPerBar() const { return beatsPerBar_; }
    // From the next click on, which becomes a downbeat. 1..64.
    void SetBeatsPerBar(int32_t beats);

    // When beat k sounds; beats count from 0 at Start.
    int64_t BeatNs(int64_t k) const;
    // The beat the next click is for.
    int64_t NextBeat() const { return next_; }
    // When the next click is due; kNever while off.
    int64_t NextClickNs() const { return on_ ? BeatNs(next_) : kNever; }

    // Sends the click that is due now (skipping those too late to send) and
    // gives NextClickNs().
    int64_t Service();

private:
    void Click(int64_t beat);

    Clock& clock_;
    MidiOutput& out_;
    bool on_ = false;
    int32_t tempo_ = 120;
    int32_t beatsPerBar_ = 4;
    int64_t originNs_ = 0;
    int64_t originBeat_ = 0;
    int64_t barStart_ = 0;  // a beat that is a downbeat
    int64_t next_ = 0;
    int32_t sounding_ = -1;  // the click not yet released
};

}  // namespace velkaro

// The stop command (F4) during demo tune 2 (F2) on the real window, heard at
// the audio server: how long after the command the sound turns into the
// released note's tail, and whether any note starts after it.
//
// One process: the platform MIDI system (device 0, the built-in synthesizer
// on its own PulseAudio stream), the main window over it with a key source
// that never presses anything, and a tap on the server: a silent playback
// stream of low latency, so the null sink renders in real time, and a
// recording of the sink's monitor, each block stamped with the steady clock
// on arrival. Every round starts tune 2 from a zero-timer (the playback then
// runs inside the event loop, as from the menu), triggers the stop from a
// precise timer 1.0-3.0 s in, lets the event loop run a second more and
// waits for silence. A few plays stopped only at 3.4 s give the unstopped
// tune to compare with.
//
// Figures per round, against the stop's steady-clock time:
//   - note_off: the last note-off handed to the synthesizer (the words are
//     stamped on their way to the device); cmd_ret: the tune's command
//     returned;
//   - release: where the level of the sink's output (dB, 30 ms windows)
//     leaves that of the unstopped tune: the knee of the best fit of their
//     difference by a level line turning into a falling one. Comparing with
//     the unstopped tune takes out the held note's own decay, so what is
//     left is its release: the stop's effective latency at the server.
//     mismatch: how far the difference strays before the stop; drop: how
//     much faster the stopped sound falls;
//   - rise: the most the level climbs back over its lowest value so far,
//     from the release start to silence; tail: when it last is above
//     -60 dBFS;
//   - onsets: note attacks after the stop, found as rises of the treble
//     (second difference) by 6 dB or more for 10 ms or more; the same
//     detector run over the tune before the stop shows it sees the notes
//     there (notes_hit); shorter bursts count as clicks;
//   - note-ons sent after the stop.
// Stops are placed 100 ms or more into a note, so its attack has passed at
// the server, and 90 ms or more before its end, so the unstopped tune holds
// it long enough after the stop to compare with.
//
// The sink's output is timed by its sample count: each sample's time is its
// offset in the recording plus the smallest (arrival - sample time) seen
// around the stop, i.e. the server's render time plus the quickest
// delivery; blocks that arrive late therefore do not shift the time line.
// The note-on to attack time printed alongside went through the same path.
//
// Usage: bench_stop_latency [--rounds N] [--dump DIR]
//   --dump DIR writes each round's levels (ms from the stop, dB) as CSV.
// Without a usable PulseAudio server (PULSE_SERVER) it says so and exits 0.
#include <QAction>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Instrument.h"
#include "app/LoopDriver.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "core/Clock.h"
#include "midi/MidiOutput.h"
#include "midi/PlatformMidi.h"
#include "notes/DemoTunes.h"
#include "performance/KeyMap.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/MonitorTap.h"
#include "tests/synth/Signal.h"
#include "bench/LatencyStats.h"

namespace {

using namespace std::chrono_literals;

constexpr double kRate = velkaro::testing::kSinkRate;
constexpr int kTune = 2;

using velkaro::testing::SteadyNs;

// --- The server side ----------------------------------------------------------

// The sink's output, kept as mono with the arrival time of every block.
class SinkRecording {
public:
    struct Block {
        int64_t endFrame;   // frames recorded once this block is in
        int64_t arrivalNs;  // steady clock
    };

    bool start(std::string& why) {
        velkaro::testing::MonitorTap::Options options;
        options.clientName = "velkaro-stop-bench";
        options.readFrames = 120;  // 2.5 ms
        return tap_.start(options, why);
    }

    int64_t frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int64_t>(mono_.size());
    }
    // Samples [from, to) of the recording.
    std::vector<float> samples(int64_t from, int64_t to) {
        std::lock_guard<std::mutex> lock(mutex_);
        from = std::clamp<int64_t>(from, 0, static_cast<int64_t>(mono_.size()));
        to = std::clamp<int64_t>(to, from, static_cast<int64_t>(mono_.size()));
        return {mono_.begin() + from, mono_.begin() + to};
    }
    // Steady-clock time of frame 0, from the blocks that arrived in [fromNs, toNs).
    std::optional<double> frameZeroNs(int64_t fromNs, int64_t toNs) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::optional<double> best;
        for (const Block& b : blocks_) {
            if (b.arrivalNs < fromNs || b.arrivalNs >= toNs) continue;
            const double zero = static_cast<double>(b.arrivalNs) - static_cast<double>(b.endFrame) * 1e9 / kRate;
            if (!best || zero < *best) best = zero;
        }
        return best;
    }
    bool failed() const { return tap_.failed(); }
    int64_t holeFrames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return holeFrames_;
    }

private:
    // On the tap's thread.
    void add(const float* data, int frames, int64_t arrivalNs) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (data) {
            for (int i = 0; i < frames; ++i) mono_.push_back(0.5f * (data[2 * i] + data[2 * i + 1]));
        } else {
            mono_.insert(mono_.end(), static_cast<size_t>(frames), 0.0f);  // a hole in the recording
            holeFrames_ += frames;
        }
        blocks_.push_back({static_cast<int64_t>(mono_.size()), arrivalNs});
    }

    std::mutex mutex_;
    std::vector<float> mono_;
    std::vector<Block> blocks_;
    int64_t holeFrames_ = 0;
    // Last: its thread stops before the recording goes.
    velkaro::testing::MonitorTap tap_{[this](const float* data, int frames, int64_t ns) { add(data, frames, ns); }};
};

// --- The MIDI side ------------------------------------------------------------

struct StampedWord {
    int64_t ns;
    uint32_t word;
};

bool IsNoteOn(uint32_t w) { return (w & 0xF0) == 0x90 && ((w >> 16) & 0x7F) != 0; }
bool IsNoteOff(uint32_t w) { return (w & 0xF0) == 0x80 || ((w & 0xF0) == 0x90 && ((w >> 16) & 0x7F) == 0); }

// The platform's MIDI system with every word stamped as it is handed to the
// device. Words are sent from the GUI thread only.
class StampingMidiSystem final : public velkaro::MidiSystem {
public:
    explicit StampingMidiSystem(std::unique_ptr<velkaro::MidiSystem> inner) : inner_(std::move(inner)) {}
    std::vector<StampedWord> words;

    int deviceCount() override { return inner_->deviceCount(); }
    std::optional<std::string> productName(int id) override { return inner_->productName(id); }
    std::unique_ptr<velkaro::MidiPort> open(int id) override {
        auto port = inner_->open(id);
        if (!port) return nullptr;
        return std::make_unique<Port>(std::move(port), words);
    }

private:
    class Port final : public velkaro::MidiPort {
    public:
        Port(std::unique_ptr<velkaro::MidiPort> inner, std::vector<StampedWord>& log)
            : inner_(std::move(inner)), log_(log) {}
        void sendShort(uint32_t word) override {
            log_.push_back({SteadyNs(), word});
            inner_->sendShort(word);
        }

    private:
        std::unique_ptr<velkaro::MidiPort> inner_;
        std::vector<StampedWord>& log_;
    };
    std::unique_ptr<velkaro::MidiSystem> inner_;
};

// --- The sound ----------------------------------------------------------------

// The level of a signal in dB (RMS over a centred window) every hopMs; times
// in ms on the round's time line (from the tune's start).
struct Level {
    double startMs = 0;
    double hopMs = 1;
    std::vector<double> db;
    double timeMs(size_t i) const { return startMs + static_cast<double>(i) * hopMs; }
    double endMs() const { return timeMs(db.size()); }
    // Interpolated; nothing outside the curve.
    std::optional<double> at(double ms) const {
        const double pos = (ms - startMs) / hopMs;
        if (db.empty() || pos < 0 || pos > static_cast<double>(db.size() - 1)) return std::nullopt;
        const size_t i = static_cast<size_t>(pos);
        if (i + 1 >= db.size()) return db[i];
        const double frac = pos - static_cast<double>(i);
        return db[i] * (1 - frac) + db[i + 1] * frac;
    }
};

Level MeasureLevel(const std::vector<float>& x, double firstSampleMs, double windowMs, double hopMs) {
    Level level;
    level.hopMs = hopMs;
    const size_t half = static_cast<size_t>(windowMs * kRate / 2000);
    const size_t hop = static_cast<size_t>(hopMs * kRate / 1000);
    if (x.size() < 2 * half + 1) return level;
    level.startMs = firstSampleMs + static_cast<double>(half) * 1000 / kRate;
    for (size_t c = half; c + half < x.size(); c += hop) {
        const double rms = velkaro::testing::Rms(x, c - half, c + half);
        level.db.push_back(20 * std::log10(std::max(rms, 1e-7)));
    }
    return level;
}

// The second difference: mostly what lies above a few kHz, where a piano
// note's hammer attack stands out even while other notes still ring.
std::vector<float> Treble(const std::vector<float>& x) {
    std::vector<float> y(x.size(), 0.0f);
    for (size_t i = 2; i < x.size(); ++i) y[i] = x[i] - 2 * x[i - 1] + x[i - 2];
    return y;
}

// Where a curve changes slope: the knee of the best continuous two-segment
// line through (t, y) (least squares), searched in [kneeFrom, kneeTo] ms.
// With flatBefore the first segment is held level. Slopes in dB/s.
struct Knee {
    double ms = NAN, slopeBefore = 0, slopeAfter = 0;
    bool found = false;
};

Knee FitKnee(const std::vector<double>& t, const std::vector<double>& y, double kneeFrom, double kneeTo,
             bool flatBefore = false) {
    Knee best;
    double bestErr = 0;
    if (t.size() < 10) return best;
    const int n = flatBefore ? 2 : 3;
    for (double k = kneeFrom; k <= kneeTo; k += 0.25) {
        // Basis 1, max(t - k, 0) and unless flat min(t - k, 0): the normal
        // equations, by Gauss-Jordan elimination.
        double a[3][4] = {};
        for (size_t i = 0; i < t.size(); ++i) {
            const double b[3] = {1, std::max(t[i] - k, 0.0), std::min(t[i] - k, 0.0)};
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) a[r][c] += b[r] * b[c];
                a[r][3] += b[r] * y[i];
            }
        }
        bool singular = false;
        for (int p = 0; p < n; ++p) {
            int pivot = p;
            for (int r = p + 1; r < n; ++r)
                if (std::fabs(a[r][p]) > std::fabs(a[pivot][p])) pivot = r;
            if (std::fabs(a[pivot][p]) < 1e-9) {
                singular = true;
                break;
            }
            std::swap(a[p], a[pivot]);
            for (int r = 0; r < n; ++r) {
                if (r == p) continue;
                const double f = a[r][p] / a[p][p];
                for (int c = p; c < 4; ++c) a[r][c] -= f * a[p][c];
            }
        }
        if (singular) continue;
        const double c0 = a[0][3] / a[0][0], after = a[1][3] / a[1][1];
        const double before = n == 3 ? a[2][3] / a[2][2] : 0.0;
        double err = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            const double d = y[i] - (c0 + after * std::max(t[i] - k, 0.0) + before * std::min(t[i] - k, 0.0));
            err += d * d;
        }
        if (!best.found || err < bestErr) {
            best = {k, before * 1000, after * 1000, true};
            bestErr = err;
        }
    }
    return best;
}

// Rises of a level by more than riseDb over its lowest value in the
// preceding lookbackMs, to above floorDb, and how long each stays up (up to
// capMs, after which the search goes on).
struct Rise {
    double ms, heldMs;
};

std::vector<Rise> FindRises(const Level& level, double fromMs, double toMs, double riseDb, double lookbackMs,
                            double floorDb, double capMs) {
    std::vector<Rise> rises;
    const size_t back = static_cast<size_t>(lookbackMs / level.hopMs);
    const size_t cap = static_cast<size_t>(capMs / level.hopMs);
    for (size_t i = back; i < level.db.size(); ++i) {
        const double ms = level.timeMs(i);
        if (ms < fromMs || ms >= toMs) continue;
        double low = level.db[i];
        for (size_t j = i - back; j < i; ++j) low = std::min(low, level.db[j]);
        if (level.db[i] <= floorDb || level.db[i] - low <= riseDb) continue;
        size_t end = i;
        while (end < level.db.size() && end < i + cap && level.db[end] > low + riseDb) ++end;
        rises.push_back({ms, static_cast<double>(end - i) * level.hopMs});
        i = end;
    }
    return rises;
}

// A note's hammer attack lifts the treble by 10-17 dB even while the notes
// before it still ring, and for 10 ms or more; shorter bursts are clicks
// (a dropout's edges, say), not notes.
constexpr double kOnsetRiseDb = 6;
constexpr double kHeldNoteMs = 10;

struct Onsets {
    std::vector<double> notes, clicks;
};

Onsets FindOnsets(const Level& treble, double fromMs, double toMs) {
    Onsets found;
    for (const Rise& r : FindRises(treble, fromMs, toMs, kOnsetRiseDb, 30, -75, 2 * kHeldNoteMs))
        (r.heldMs >= kHeldNoteMs ? found.notes : found.clicks).push_back(r.ms);
    return found;
}

// --- Running the window ---------------------------------------------------------

void RunEventsFor(std::chrono::milliseconds ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the last quietMs of the sink's output stayed
// under -80 dBFS; false after `timeout`.
bool WaitForSilence(SinkRecording& tap, int quietMs, std::chrono::milliseconds timeout) {
    const int64_t end = SteadyNs() + std::chrono::nanoseconds(timeout).count();
    const int64_t quiet = static_cast<int64_t>(quietMs * kRate / 1000);
    while (SteadyNs() < end) {
        RunEventsFor(50ms);
        const int64_t n = tap.frames();
        if (n < quiet) continue;
        if (velkaro::testing::Peak(tap.samples(n - quiet, n)) < 1e-4) return true;
    }
    return false;
}

// The note steps of a demo tune at its own base unit: [onset, end) in ms
// from its start.
std::vector<std::pair<int64_t, int64_t>> NoteSpans(const velkaro::DemoTune& tune) {
    std::vector<std::pair<int64_t, int64_t>> spans;
    int64_t at = 0;
    for (const velkaro::TuneStep& step : tune.steps) {
        const int64_t ms = std::max<int64_t>(0, step.length.Ms(tune.baseMs));
        if (!step.rest) spans.emplace_back(at, at + ms);
        at += ms;
    }
    return spans;
}

// Stops lie this far into a note and before its end: the attack is over at
// the server well before the stop, and the unstopped tune holds the note
// long enough after the stop to compare with.
constexpr int64_t kIntoNoteMs = 100;
constexpr int64_t kBeforeEndMs = 90;

std::optional<std::pair<int64_t, int64_t>> NoteAt(const velkaro::DemoTune& tune, int64_t ms) {
    for (const auto& span : NoteSpans(tune))
        if (ms >= span.first + kIntoNoteMs && ms + kBeforeEndMs <= span.second) return span;
    return std::nullopt;
}

// Stop moments spread over 1.0-3.0 s (a fixed pseudo-random sequence, one
// draw from each round's own slice), each moved to the nearest moment that
// lies well inside a note.
std::vector<int> StopMoments(int rounds, const velkaro::DemoTune& tune) {
    std::vector<int> moments;
    uint32_t seed = 12345;
    for (int r = 0; r < rounds; ++r) {
        seed = seed * 1664525u + 1013904223u;
        const double u = (r + static_cast<double>(seed >> 8) / (1u << 24)) / rounds;
        const int64_t drawn = 1000 + static_cast<int64_t>(u * 2000);
        int64_t ms = drawn;
        for (int64_t d = 0; d < 1000; ++d) {
            if (drawn - d >= 1000 && NoteAt(tune, drawn - d)) { ms = drawn - d; break; }
            if (drawn + d <= 3000 && NoteAt(tune, drawn + d)) { ms = drawn + d; break; }
        }
        moments.push_back(static_cast<int>(ms));
    }
    return moments;
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const double pos = q * static_cast<double>(v.size() - 1);
    const size_t i = static_cast<size_t>(pos);
    const double frac = pos - static_cast<double>(i);
    return i + 1 < v.size() ? v[i] * (1 - frac) + v[i + 1] * frac : v[i];
}

using velkaro::bench::LoadAverage;

// One play of the tune with its stop, and what the sink made of it, on the
// round's time line: ms from the tune's start.
struct Round {
    int stopAfterMs = 0;
    int64_t tuneStartNs = 0, stopNs = 0, tuneEndNs = 0, endNs = 0;
    size_t firstWord = 0, lastWord = 0;  // the round's words in the log
    double stopMs = 0;
    Level level;   // 30 ms windows: smooth the beating of neighbouring notes
    Level treble;  // 5 ms windows of the treble, for onsets
    std::vector<double> dropouts;  // stretches of exact silence inside the sound
    std::string problem;
};

// Cuts the round's sound out of the recording.
void Capture(Round& round, SinkRecording& tap) {
    round.stopMs = static_cast<double>(round.stopNs - round.tuneStartNs) / 1e6;
    const std::optional<double> zero = tap.frameZeroNs(round.stopNs - 1'500'000'000, round.stopNs + 1'500'000'000);
    if (!zero) {
        round.problem = "no audio around the stop";
        return;
    }
    const double start = static_cast<double>(round.tuneStartNs);
    auto frameAt = [&](double ns) { return static_cast<int64_t>(std::floor((ns - *zero) * kRate / 1e9)); };
    const int64_t from = frameAt(start - 200e6);
    // The last blocks may still be on their way; silence was seen before.
    const int64_t to = std::min(frameAt(static_cast<double>(round.endNs)), tap.frames());
    if (from < 0 || static_cast<double>(to - from) < (round.stopMs + 300) * kRate / 1000) {
        round.problem = "the recording does not cover the round";
        return;
    }
    const std::vector<float> x = tap.samples(from, to);
    const double firstMs = (static_cast<double>(from) * 1e9 / kRate + *zero - start) / 1e6;
    round.level = MeasureLevel(x, firstMs, 30, 0.5);
    round.treble = MeasureLevel(Treble(x), firstMs, 5, 1);

    // Exact zeros amid the sound: a stream the server ran dry of (the silent
    // one adds nothing) or a hole in the recording. A millisecond or more.
    auto loud = [](float v) { return std::fabs(v) > 1e-3f; };
    const auto first = std::find_if(x.begin(), x.end(), loud);
    const auto last = std::find_if(x.rbegin(), x.rend(), loud).base();
    for (auto it = first; it < last;) {
        if (*it != 0.0f) {
            ++it;
            continue;
        }
        auto end = it;
        while (end < last && *end == 0.0f) ++end;
        if (end - it >= static_cast<long>(kRate / 1000))
            round.dropouts.push_back(firstMs + static_cast<double>(it - x.begin()) * 1000 / kRate);
        it = end;
    }
}

struct Figures {
    double noteOffMs = NAN;   // last note-off handed to the synthesizer, from the stop
    double commandMs = NAN;   // the playback command returned, from the stop
    double releaseMs = NAN;   // release start at the server, from the stop
    double riseDb = NAN;      // the most the level climbs again after the release start
    double residualDb = NAN;  // mismatch with the unstopped tune before the stop
    double dropDbPerS = NAN;  // how much faster than unstopped the sound falls after the knee
    double tailMs = NAN;      // the level last above -60 dBFS
    int noteOnsAfter = 0, onsetsAfter = 0, clicksAfter = 0;
    int noteOnsBefore = 0, onsetsHit = 0, onsetsStray = 0;
    std::vector<double> attackMs;  // from each note-on before the stop to its onset
    std::string problem;
};

// The level of `round` minus that of the unstopped `ref` in [fromMs, toMs)
// from the stop, `ref` shifted by the lag that matches them best in the
// 400 ms before it; residualDb: how far the difference strays from its mean
// before the stop.
struct Difference {
    std::vector<double> t, d;
    double lagMs = 0, residualDb = INFINITY;
};

Difference Compare(const Round& round, const Round& ref, double fromMs, double toMs) {
    Difference best;
    const double s = round.stopMs;
    // A dropout in the unstopped tune where it is compared spoils it.
    for (double d : ref.dropouts)
        if (d > s - 440 && d < s + toMs + 40) return best;
    for (double lag = -12; lag <= 12; lag += 0.5) {
        double sum = 0;
        int n = 0;
        for (size_t i = 0; i < round.level.db.size(); ++i) {
            const double t = round.level.timeMs(i);
            if (t < std::max(s - 400, 50.0) || t >= s - 10) continue;
            const auto r = ref.level.at(t + lag);
            if (!r) continue;
            const double d = round.level.db[i] - *r;
            sum += d * d;
            ++n;
        }
        if (n > 100 && std::sqrt(sum / n) < best.residualDb) best.residualDb = std::sqrt(sum / n), best.lagMs = lag;
    }
    if (!std::isfinite(best.residualDb)) return best;
    double sum = 0, sum2 = 0;
    int n = 0;
    for (size_t i = 0; i < round.level.db.size(); ++i) {
        const double t = round.level.timeMs(i);
        if (t < s + fromMs || t >= s + toMs) continue;
        if (const auto r = ref.level.at(t + best.lagMs)) {
            const double d = round.level.db[i] - *r;
            best.t.push_back(t - s);
            best.d.push_back(d);
            if (t < s) sum += d, sum2 += d * d, ++n;
        }
    }
    best.residualDb = n > 10 ? std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n))) : INFINITY;
    return best;
}

Figures Analyse(const Round& round, const std::vector<const Round*>& refs, const std::vector<StampedWord>& words,
                const velkaro::DemoTune& tune, const std::string& dumpDir, int index) {
    Figures f;
    std::vector<double> onsBefore;
    for (size_t i = round.firstWord; i < round.lastWord; ++i) {
        const StampedWord& w = words[i];
        const double ms = static_cast<double>(w.ns - round.tuneStartNs) / 1e6;
        if (w.ns >= round.stopNs) {
            if (IsNoteOn(w.word)) ++f.noteOnsAfter;
            if (IsNoteOff(w.word)) f.noteOffMs = static_cast<double>(w.ns - round.stopNs) / 1e6;
        } else if (IsNoteOn(w.word)) {
            onsBefore.push_back(ms);
        }
    }
    f.noteOnsBefore = static_cast<int>(onsBefore.size());
    f.commandMs = static_cast<double>(round.tuneEndNs - round.stopNs) / 1e6;
    if (!round.problem.empty()) {
        f.problem = round.problem;
        return f;
    }
    const double s = round.stopMs;

    // Release start: where the stopped sound leaves the unstopped one, which
    // it matches until then (so the difference is held level before the
    // knee). The comparison takes out the attack and natural decay of the
    // held note; it ends before the unstopped tune's next note, less half a
    // level window, can reach the server.
    // It starts once the held note's attack has passed at the server
    // (latency, half a level window and the attack itself).
    const auto note = NoteAt(tune, round.stopAfterMs);
    const double fromMs = note ? std::max(-80.0, static_cast<double>(note->first - round.stopAfterMs) + 60) : -40;
    const double toMs = note ? std::min(120.0, static_cast<double>(note->second - round.stopAfterMs) - 10) : 70;
    for (double d : round.dropouts)
        if (d > s - 440 && d < s + toMs + 40) {
            char where[64];
            std::snprintf(where, sizeof where, "dropout at %+.0f ms from the stop", d - s);
            f.problem = where;
            return f;
        }
    Difference diff;
    for (const Round* ref : refs) {
        Difference d = Compare(round, *ref, fromMs, toMs);
        if (d.residualDb < diff.residualDb) diff = std::move(d);
    }
    f.residualDb = diff.residualDb;
    const Knee knee = FitKnee(diff.t, diff.d, std::max(-20.0, fromMs + 5), toMs - 15, /*flatBefore=*/true);
    if (!knee.found) {
        f.problem = "no clean unstopped tune to compare with";
        return f;
    }
    f.releaseMs = knee.ms;
    f.dropDbPerS = knee.slopeBefore - knee.slopeAfter;
    if (f.dropDbPerS < 30) f.problem = "no release seen";
    if (f.residualDb > 1) f.problem = "the unstopped tune does not match";

    // From the release's start to silence the level only falls: the most
    // it climbs back over its lowest value so far (while above -70 dBFS).
    double lowest = INFINITY;
    f.riseDb = 0;
    for (size_t i = 0; i < round.level.db.size(); ++i) {
        const double ms = round.level.timeMs(i) - s;
        const double db = round.level.db[i];
        if (db > -60) f.tailMs = ms;
        if (ms < std::max(0.0, knee.ms)) continue;
        lowest = std::min(lowest, db);
        if (db > -70) f.riseDb = std::max(f.riseDb, db - lowest);
    }

    // Onsets: before the stop each should follow a note-on (the words reach
    // the server some 10-40 ms later); after it there should be none.
    const std::vector<double> seen = FindOnsets(round.treble, 0, s).notes;
    for (double on : onsBefore) {
        const auto it = std::find_if(seen.begin(), seen.end(), [&](double o) { return o >= on && o <= on + 60; });
        if (it == seen.end()) continue;
        ++f.onsetsHit;
        f.attackMs.push_back(*it - on);
    }
    for (double o : seen)
        if (std::none_of(onsBefore.begin(), onsBefore.end(), [&](double on) { return o >= on && o <= on + 60; }))
            ++f.onsetsStray;
    const Onsets after = FindOnsets(round.treble, s, round.treble.endMs());
    f.onsetsAfter = static_cast<int>(after.notes.size());
    f.clicksAfter = static_cast<int>(after.clicks.size());

    if (!dumpDir.empty()) {
        std::ofstream out(dumpDir + "/round" + std::to_string(index) + ".csv");
        out << "ms_from_stop,level_db,treble_db,diff_db\n";
        for (size_t i = 0; i < round.level.db.size(); ++i) {
            const double ms = round.level.timeMs(i);
            const auto tr = round.treble.at(ms);
            out << ms - s << ',' << round.level.db[i] << ',' << (tr ? *tr : NAN) << ',';
            const auto it = std::lower_bound(diff.t.begin(), diff.t.end(), ms - s - 1e-6);
            if (it != diff.t.end() && std::fabs(*it - (ms - s)) < 1e-3)
                out << diff.d[static_cast<size_t>(it - diff.t.begin())];
            out << '\n';
        }
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    std::string dumpDir;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dump") && i + 1 < argc) dumpDir = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--dump DIR]\n", argv[0]);
            return 2;
        }
    }

    // The tap comes first: without a server the window would open no device
    // and stop at its warning box.
    SinkRecording tap;
    std::string why;
    if (!tap.start(why)) {
        std::printf("bench_stop_latency: skipped: %s\n", why.c_str());
        return 0;
    }
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    using namespace velkaro;
    StampingMidiSystem midi(CreatePlatformMidiSystem());
    VelkaroApplication app(argc, argv);
    SteadyClock clock;
    testing::FakeKeySource source;
    NoteList melody;
    TForm1 form(melody);
    Instrument instrument(midi, clock, source, form, form.notes());
    MidiOutput& out = instrument.output();
    StartInstrument(form, instrument, nullptr);
    QAction* stop1 = form.findChild<QAction*>(QStringLiteral("stop1"));
    QAction* tune2 = form.findChild<QAction*>(QStringLiteral("N7"));
    form.show();
    RunEventsFor(300ms);
    if (!out.hasPort()) {
        std::printf("bench_stop_latency: skipped: device 0 (the built-in synthesizer) did not open\n");
        return 0;
    }

    const DemoTune& tune = GetDemoTune(kTune);
    // Plays the tune from the menu command and stops it from F4's command
    // stopAfterMs later, both inside the event loop as the menus would.
    auto play = [&](int stopAfterMs) -> std::optional<Round> {
        if (!WaitForSilence(tap, 300, 15s)) return std::nullopt;
        Round round;
        round.stopAfterMs = stopAfterMs;
        round.firstWord = midi.words.size();
        QTimer::singleShot(0, &form, [&] {
            round.tuneStartNs = clock.NowNs();
            QTimer::singleShot(round.stopAfterMs, Qt::PreciseTimer, &form, [&] {
                round.stopNs = clock.NowNs();
                stop1->trigger();
            });
            tune2->trigger();
            round.tuneEndNs = clock.NowNs();
        });
        RunEventsFor(std::chrono::milliseconds(round.stopAfterMs + 1000));
        if (round.tuneEndNs == 0 || round.stopNs == 0 || instrument.waiter().PlaybackBusy()) {
            std::printf("the tune did not end at the stop\n");
            return std::nullopt;
        }
        if (!WaitForSilence(tap, 300, 15s)) return std::nullopt;
        round.endNs = clock.NowNs();
        round.lastWord = midi.words.size();
        return round;
    };

    // A first play loads the preset's samples. The unstopped tune to
    // compare with is played (stopped well after every measured stop)
    // before the rounds, amid them and after them; each round takes the
    // one that matches it best.
    enum class Kind { WarmUp, Reference, Measured };
    constexpr int kReferenceStopMs = 3400;
    const std::vector<int> moments = StopMoments(rounds, tune);
    std::vector<std::pair<Kind, int>> plan = {{Kind::WarmUp, 1500}, {Kind::Reference, kReferenceStopMs}};
    for (int r = 0; r < rounds; ++r) {
        if (r == rounds / 2) plan.emplace_back(Kind::Reference, kReferenceStopMs);
        plan.emplace_back(Kind::Measured, moments[static_cast<size_t>(r)]);
    }
    plan.emplace_back(Kind::Reference, kReferenceStopMs);
    std::vector<Round> played;
    for (const auto& [kind, stopAfterMs] : plan) {
        std::optional<Round> round = play(stopAfterMs);
        if (!round) {
            std::printf("bench_stop_latency: the sink did not fall silent or the tune did not stop\n");
            return 1;
        }
        played.push_back(std::move(*round));
    }
    instrument.run().Stop();
    std::vector<const Round*> refs, measured;
    int playsWithDropouts = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        Capture(played[i], tap);
        if (!played[i].dropouts.empty()) ++playsWithDropouts;
        if (plan[i].first == Kind::Reference) refs.push_back(&played[i]);
        if (plan[i].first == Kind::Measured) measured.push_back(&played[i]);
    }

    std::printf("demo tune %d (F2) stopped with F4 at a moment 1.0-3.0 s in, %d rounds; sound from %s\n", kTune,
                rounds, velkaro::testing::MonitorTap::Options().monitor.c_str());
    std::printf("%5s %9s %9s %9s %9s %9s %10s %8s %9s %13s %10s\n", "round", "stop_at", "note_off", "cmd_ret",
                "release", "mismatch", "drop dB/s", "rise", "tail", "onsets/clicks", "notes_hit");
    std::vector<double> releaseMs, noteOffMs, attackMs;
    double maxRise = 0;
    int onsetRounds = 0, clickRounds = 0, noteOnRounds = 0, unmeasured = 0, hit = 0, ons = 0, stray = 0;
    for (int r = 0; r < rounds; ++r) {
        const Round& round = *measured[static_cast<size_t>(r)];
        const Figures f = Analyse(round, refs, midi.words, tune, dumpDir, r);
        std::printf("%5d %6.1f ms %6.2f ms %6.2f ms %6.1f ms %6.2f dB %10.0f %5.1f dB %6.0f ms %8d/%-4d %6d/%-3d %s\n",
                    r, round.stopMs, f.noteOffMs, f.commandMs, f.releaseMs, f.residualDb, f.dropDbPerS, f.riseDb,
                    f.tailMs, f.onsetsAfter, f.clicksAfter, f.onsetsHit, f.noteOnsBefore, f.problem.c_str());
        if (f.problem.empty()) releaseMs.push_back(f.releaseMs);
        else ++unmeasured;
        if (!std::isnan(f.noteOffMs)) noteOffMs.push_back(f.noteOffMs);
        if (!std::isnan(f.riseDb)) maxRise = std::max(maxRise, f.riseDb);
        if (f.onsetsAfter > 0) ++onsetRounds;
        if (f.clicksAfter > 0) ++clickRounds;
        if (f.noteOnsAfter > 0) ++noteOnRounds;
        hit += f.onsetsHit;
        ons += f.noteOnsBefore;
        stray += f.onsetsStray;
        attackMs.insert(attackMs.end(), f.attackMs.begin(), f.attackMs.end());
    }
    if (tap.failed()) std::printf("warning: the silent playback stream failed on the way\n");

    std::printf("\nlast note-off after the stop: median %.3f ms, max %.3f ms (%zu of %d rounds)\n",
                Quantile(noteOffMs, 0.5), Quantile(noteOffMs, 1), noteOffMs.size(), rounds);
    std::printf("stop -> release start at the server: p50 %.1f ms  p90 %.1f ms  max %.1f ms"
                "  (%zu rounds measured, %d not; goal <= 50 ms)\n",
                Quantile(releaseMs, 0.5), Quantile(releaseMs, 0.9), Quantile(releaseMs, 1), releaseMs.size(),
                unmeasured);
    std::printf("  for comparison, note-on -> its attack at the server: p50 %.1f ms  p90 %.1f ms (%zu notes)\n",
                Quantile(attackMs, 0.5), Quantile(attackMs, 0.9), attackMs.size());
    std::printf("rounds with a new onset after the stop: %d of %d"
                "  (the detector found %d of the %d note-ons before the stops, %d stray)\n",
                onsetRounds, rounds, hit, ons, stray);
    std::printf("most the level climbed again after a release start: %.1f dB\n", maxRise);
    std::printf("rounds with a note-on sent after the stop: %d of %d\n", noteOnRounds, rounds);
    std::printf("clicks (treble bursts under %.0f ms) after the stop: in %d of %d rounds\n", kHeldNoteMs,
                clickRounds, rounds);
    std::string where;
    for (const Round& round : played)
        for (double d : round.dropouts) where += (where.empty() ? " at " : ", ") + std::to_string(std::lround(d));
    std::printf("plays with dropouts (1 ms or more of exact silence amid the sound): %d of %zu%s%s;"
                " monitor holes: %lld frames\n",
                playsWithDropouts, played.size(), where.c_str(), where.empty() ? "" : " ms from their tunes' starts",
                static_cast<long long>(tap.holeFrames()));
    std::printf("load average: %s\n", LoadAverage().c_str());
    return 0;
}

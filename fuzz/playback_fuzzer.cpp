// The playback's arithmetic and time line. For any duration and tempo the
// played length is the exact 64-bit value of ((60000000 / tempo) x (ms / 25))
// / 20000 (no time for durations below 25 ms or negative), never negative,
// growing with the duration and shrinking with the tempo; at tempo 120 it is
// the duration rounded down to 25 ms. A melody played on a clock moved by the
// waits sounds every note from its onset for its length, one entry right
// after the other.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/RunSignal.h"
#include "fuzz/FuzzSupport.h"
#include "midi/MidiOutput.h"
#include "midi/ShortMessage.h"
#include "midi/Wait.h"
#include "notes/NoteEntry.h"
#include "notes/Playback.h"
#include "tests/fakes/Fakes.h"

namespace {

using namespace velkaro;
using Int128 = __int128;

Int128 ReferenceMs(int32_t duration, int32_t tempo) {
    if (duration < 25) return 0;
    const Int128 usPerBeat = 60000000 / Int128(tempo > 0 ? tempo : 1);
    return usPerBeat * (Int128(duration) / 25) / 20000;
}

// A port that notes the clock's time of every word.
struct Sent {
    int64_t ns;
    uint32_t word;
};
class TimedSystem final : public MidiSystem {
public:
    explicit TimedSystem(Clock& clock) : clock_(clock) {}
    std::vector<Sent> sent;
    int deviceCount() override { return 1; }
    std::optional<std::string> productName(int) override { return "timed"; }
    std::unique_ptr<MidiPort> open(int) override {
        struct Port final : MidiPort {
            TimedSystem& sys;
            explicit Port(TimedSystem& s) : sys(s) {}
            void sendShort(uint32_t word) override { sys.sent.push_back({sys.clock_.NowNs(), word}); }
        };
        return std::make_unique<Port>(*this);
    }

private:
    Clock& clock_;
};

void CheckArithmetic(int32_t duration, int32_t tempo, uint32_t step) {
    const int64_t ms = ScaledDurationMs(duration, tempo);
    FUZZ_CHECK(ms >= 0);
    FUZZ_CHECK(Int128(ms) == ReferenceMs(duration, tempo));
    const int64_t longer = int64_t{duration} + step;
    if (longer <= std::numeric_limits<int32_t>::max())
        FUZZ_CHECK(ScaledDurationMs(static_cast<int32_t>(longer), tempo) >= ms);
    if (tempo >= 1 && int64_t{tempo} + step <= std::numeric_limits<int32_t>::max())
        FUZZ_CHECK(ScaledDurationMs(duration, static_cast<int32_t>(tempo + step)) <= ms);
    const int64_t at120 = ScaledDurationMs(duration, 120);
    FUZZ_CHECK(at120 % 25 == 0 && at120 <= std::max<int64_t>(duration, 0) &&
               at120 > int64_t{duration} - 25);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const auto rawTempo = in.Take<int32_t>();
    const auto step = in.Take<uint32_t>();
    // The slider's tempos, and any others for the arithmetic alone.
    const int32_t tempo = 10 + static_cast<int32_t>(static_cast<uint32_t>(rawTempo) % 491);
    CheckArithmetic(in.Take<int32_t>(), rawTempo, step);

    struct Entry {
        int32_t note, duration;
    };
    std::vector<Entry> entries;
    std::string text;
    while (in.left() >= 5) {
        // Notes around the MIDI range, rests among them.
        const auto n = in.Take<uint8_t>();
        const int32_t note = n >= 250 ? -1 : n - 60;
        const auto duration = in.Take<int32_t>();
        CheckArithmetic(duration, tempo, step);
        entries.push_back({note, duration});
        text += MakeNoteEntry(note, duration) + ",";
    }

    RunSignal run;
    testing::FakeClock clock;
    testing::FakePump pump(clock);
    TimedSystem sys(clock);
    MidiOutput out(sys);
    FUZZ_CHECK(out.Open(0));
    Waiter waiter(run, clock, pump, out);
    MelodyPlayer player(waiter);
    player.SetFileTempo(tempo);
    const int64_t t0 = clock.now;
    player.PlayMelody(text);

    // Every sounding entry: its note-on at its onset, its note-off at the end
    // of its length, for as long as the time line fits the clock.
    size_t next = 0;
    Int128 onset = t0;
    constexpr Int128 kEndOfTime = std::numeric_limits<int64_t>::max();
    for (const Entry& e : entries) {
        const Int128 end = onset + ReferenceMs(e.duration, tempo) * 1000000;
        if (end > kEndOfTime) break;
        if (e.note >= 0 && e.note <= 127) {
            FUZZ_CHECK(next + 1 < sys.sent.size());
            FUZZ_CHECK(sys.sent[next].word == PackShortMessage(127, e.note, kNoteOn));
            FUZZ_CHECK(sys.sent[next].ns == onset);
            FUZZ_CHECK(sys.sent[next + 1].word == PackShortMessage(0, e.note, kNoteOn));
            FUZZ_CHECK(sys.sent[next + 1].ns == end);
            next += 2;
        }
        onset = end;
    }
    // Times never run backwards, and nothing is left sounding.
    for (size_t i = 1; i < sys.sent.size(); ++i) FUZZ_CHECK(sys.sent[i].ns >= sys.sent[i - 1].ns);
    FUZZ_CHECK(!out.AnySounding());
    FUZZ_CHECK(!waiter.PlaybackBusy());
    return 0;
}

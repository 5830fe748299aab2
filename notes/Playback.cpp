#include "notes/Playback.h"

#include <limits>
#include <string>

#include "notes/NoteEntry.h"
#include "smf/Ticks.h"

namespace velkaro {

int64_t DurationTicks(int32_t durationMs) { return static_cast<int64_t>(smf::MsToTicks(durationMs)); }

int64_t TicksToMs(int64_t ticks, int32_t tempo) {
    const int64_t usPerBeat = 60000000 / (tempo > 0 ? tempo : 1);
    return usPerBeat * ticks / 20000;
}

int64_t ScaledDurationMs(int32_t durationMs, int32_t tempo) {
    return TicksToMs(DurationTicks(durationMs), tempo);
}

void MelodyPlayer::PlayMelody(std::string_view text) {
    const std::string copy(text);  // edits of the list do not reach a playback in progress
    const Waiter::Playing playing(waiter_);
    Clock& clock = waiter_.clock();
    // The time line: each entry starts where the previous one ended. When a
    // nested play or a dialog held the player up, it goes on from now.
    constexpr int64_t kHeldUpNs = 20'000'000;
    int64_t onset = clock.NowNs();
    size_t start = 0;
    for (size_t comma = copy.find(','); comma != std::string::npos;
         start = comma + 1, comma = copy.find(',', start)) {
        if (waiter_.Stopped()) return;
        const ParsedEntry e = ParseNoteEntry(std::string_view(copy).substr(start, comma - start));
        const int64_t ms = ScaledDurationMs(e.duration, state_.FileTempo);
        const int64_t now = clock.NowNs();
        if (now - onset > kHeldUpNs) onset = now;
        // A list of very long entries can run past what the clock counts
        // (once Running is cleared they all run through at once): the
        // time line then stops at the clock's end instead of wrapping.
        constexpr int64_t kEndOfTime = std::numeric_limits<int64_t>::max();
        const int64_t length = ms * 1'000'000;  // below 2.6e17 for any tempo
        const int64_t end = onset > kEndOfTime - length ? kEndOfTime : onset + length;
        if (e.note == -1)
            waiter_.WaitUntil(end);
        else
            waiter_.PlayTimedNoteUntil(e.note, 127, end);
        onset = end;
    }
}

}  // namespace velkaro

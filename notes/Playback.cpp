#include "notes/Playback.h"

#include <string>

#include "midi/TimeLine.h"
#include "notes/NoteEntry.h"
#include "notes/Ticks.h"

namespace velkaro {

int64_t DurationTicks(int32_t durationMs) { return static_cast<int64_t>(smf::MsToTicks(durationMs)); }

int64_t TicksToMs(int64_t ticks, int32_t tempo) {
    const int64_t usPerBeat = 60000000 / (tempo > 0 ? tempo : 1);
    return usPerBeat * ticks / 20000;
}

int64_t ScaledDurationMs(int32_t durationMs, int32_t tempo) {
    return TicksToMs(DurationTicks(durationMs), tempo);
}

MelodySchedule ScheduleMelody(const std::vector<std::string>& entries, int32_t tempo) {
    MelodySchedule schedule;
    for (const std::string& entry : entries) {
        const ParsedEntry e = ParseNoteEntry(entry);
        const int64_t ms = ScaledDurationMs(e.duration, tempo);
        if (e.note != -1) schedule.notes.push_back({e.note, schedule.lengthMs, ms});
        schedule.lengthMs += ms;
    }
    return schedule;
}

void MelodyPlayer::PlayMelody(std::string_view text) {
    const std::string copy(text);  // edits of the list do not reach a playback in progress
    TimeLine line(waiter_);
    size_t start = 0;
    for (size_t comma = copy.find(','); comma != std::string::npos;
         start = comma + 1, comma = copy.find(',', start)) {
        if (line.Stopped()) return;
        const ParsedEntry e = ParseNoteEntry(std::string_view(copy).substr(start, comma - start));
        const int64_t ms = ScaledDurationMs(e.duration, fileTempo_);
        if (e.note == -1)
            line.Rest(ms);
        else
            line.Note(e.note, 127, ms);
    }
}

}  // namespace velkaro

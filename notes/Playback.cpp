#include "notes/Playback.h"

#include <optional>
#include <string>

#include "midi/TimeLine.h"
#include "notes/NoteEntry.h"
#include "notes/Ticks.h"

namespace velkaro {

int64_t DurationTicks(int32_t durationMs) { return static_cast<int64_t>(smf::MsToTicks(durationMs)); }

int64_t TicksToMs(int64_t ticks, int32_t tempo) {
    const int64_t usPerBeat = 60000000 / (tempo > 0 ? tempo : 1);
    // 20000 is 20 ticks a beat times 1000 microseconds a millisecond: a recorded 1000 ms is 40
    // ticks, which at tempo 240 last 250000 * 40 / 20000 = 500 ms.
    return usPerBeat * ticks / 20000;
}

int64_t ScaledDurationMs(int32_t durationMs, int32_t tempo) {
    return TicksToMs(DurationTicks(durationMs), tempo);
}

void MelodyPlayer::Tell(const SoundingEntry& entry) const {
    if (entryListener_) entryListener_(entry);
}

// A play of the list's entries while it lasts: what it sounds is told, and
// at its end (also by a failure) the play it was nested in, or none.
class MelodyPlayer::ListPlay {
public:
    explicit ListPlay(MelodyPlayer& player) : player_(player) { player_.sounding_.emplace_back(); }
    ~ListPlay() {
        player_.sounding_.pop_back();
        player_.Tell(player_.sounding_.empty() ? SoundingEntry{} : player_.sounding_.back());
    }
    ListPlay(const ListPlay&) = delete;
    ListPlay& operator=(const ListPlay&) = delete;
    void Sounds(const SoundingEntry& entry) {
        player_.sounding_.back() = entry;
        player_.Tell(entry);
    }

private:
    MelodyPlayer& player_;
};

void MelodyPlayer::PlayMelody(std::string_view text, int firstEntry) {
    const std::string copy(text);  // edits of the list do not reach a playback in progress
    TimeLine line(waiter_);
    std::optional<ListPlay> listPlay;
    if (firstEntry >= 0) listPlay.emplace(*this);
    int index = firstEntry;
    size_t start = 0;
    for (size_t comma = copy.find(','); comma != std::string::npos;
         start = comma + 1, comma = copy.find(',', start), ++index) {
        if (line.Stopped()) return;
        const ParsedEntry e = ParseNoteEntry(std::string_view(copy).substr(start, comma - start));
        const TimeLine::Step step = line.Next(ScaledDurationMs(e.duration, fileTempo_));
        if (listPlay) listPlay->Sounds({index, step.startNs, step.endNs});
        if (e.note == -1)
            line.Rest(step);
        else
            line.Note(e.note, 127, step);
    }
}

}  // namespace velkaro

#pragma once
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "midi/Wait.h"

namespace velkaro {

// A recorded duration (milliseconds at tempo 120) as the ticks of 25 ms the
// exported file uses; negative durations count as no time.
int64_t DurationTicks(int32_t durationMs);
// The length in milliseconds of those ticks at a tempo in beats per minute.
int64_t TicksToMs(int64_t ticks, int32_t tempo);
// Both steps: what an entry lasts when played at a tempo.
int64_t ScaledDurationMs(int32_t durationMs, int32_t tempo);

// Which entry of the note list sounds during a playback of the list (or of
// a clicked entry): its position in the list, and when it started and ends
// on the waiter's clock. Position -1: no entry of the list sounds.
struct SoundingEntry {
    int index = -1;
    int64_t startNs = 0;
    int64_t endNs = 0;
    bool operator==(const SoundingEntry&) const = default;
};

// Plays melody texts: every note as a timed note at velocity 127, every rest
// (-1) as a wait, one after another on one time line, so lateness of single
// waits does not add up.
class MelodyPlayer {
public:
    explicit MelodyPlayer(Waiter& waiter) : waiter_(waiter) {}

    // PlayMelody: every "," ends an entry. The tempo is read at every entry.
    // A conversion error ends the playback after the entries before it.
    // firstEntry: the list position of the text's first entry when the text
    // is the list's (or one entry of it), so the entry listener hears which
    // entry sounds; -1 for other texts, of which it hears nothing.
    void PlayMelody(std::string_view text, int firstEntry = -1);

    // Told, right before the note or rest sounds, as each entry of a list's
    // text starts; when a play nested in another (a click on an entry during
    // the list's playback) ends, told the outer play's entry again; and
    // told position -1 once the outermost such play has ended, stopped or
    // failed. On the window's thread.
    void SetEntryListener(std::function<void(const SoundingEntry&)> listener) {
        entryListener_ = std::move(listener);
    }

    // FileTempo: beats per minute of playback (and of exported files),
    // 10..500 as the tempo slider gives it; 120 at start.
    int32_t FileTempo() const { return fileTempo_; }
    void SetFileTempo(int32_t bpm) { fileTempo_ = bpm; }
    // A playback, wait or timed note runs.
    bool PlaybackBusy() const { return waiter_.PlaybackBusy(); }

private:
    class ListPlay;
    void Tell(const SoundingEntry& entry) const;

    Waiter& waiter_;
    int32_t fileTempo_ = 120;
    std::function<void(const SoundingEntry&)> entryListener_;
    std::vector<SoundingEntry> sounding_;  // per list play in progress, the outermost first
};

}  // namespace velkaro

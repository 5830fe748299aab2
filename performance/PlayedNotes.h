#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/Clock.h"

// What was played lately, whether recording was on or off, kept so that a
// phrase that came out well can be added to the list afterwards
// ("Добавить сыгранное"). Each note a key, the mouse or a MIDI input
// played, and each rest Shift held, is kept as the very entry recording
// appends for it ("note(ms held)"), with the time it ended.
//
// Bounds: the entries that ended within the last Limits::keepNs, at most
// Limits::entries of them; the oldest go first. In memory only.
//
// The last phrase: the entries after the last stretch of at least
// Limits::silenceNs in which nothing was played (no note sounded and no
// rest was held), and after the last entry already taken, whichever is
// later. An entry is taken when recording appended it (it is in the list
// already) or when TakePhrase gave it. The stretch since the last entry
// ended counts for nothing: what was played before a pause is still the
// last phrase when the command comes after it. Notes are timed from their
// end back by their held time, so a note held through a pause bridges it.
//
// Lives on the window's thread; the clock gives the end of each entry.
namespace velkaro {

class PlayedNotes {
public:
    struct Limits {
        int64_t keepNs = int64_t{10} * 60 * 1'000'000'000;
        size_t entries = 100'000;
        int64_t silenceNs = int64_t{3} * 1'000'000'000;
    };

    explicit PlayedNotes(Clock& clock) : PlayedNotes(clock, Limits{}) {}
    PlayedNotes(Clock& clock, Limits limits) : clock_(clock), limits_(limits) {}

    // A note (-1: a rest) ended now after heldMs. recorded: recording
    // appended it to the list, so it is taken already.
    void Played(int32_t note, int64_t heldMs, bool recorded);

    // The entries of the last phrase not taken yet, in the order they
    // ended, as recording appends them; empty when there are none.
    std::vector<std::string> Phrase();
    // The same, now taken: the next phrase starts after them.
    std::vector<std::string> TakePhrase();
    // Whether the last phrase holds any entry not taken yet.
    bool HasPhrase();

    // The entries kept now.
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        int32_t note;
        int64_t heldMs;
        int64_t endNs;
    };
    void Forget(int64_t nowNs);
    // The position in entries_ where the last phrase starts.
    size_t PhraseStart() const;

    Clock& clock_;
    Limits limits_;
    std::deque<Entry> entries_;
    uint64_t first_ = 0;  // the number of entries_.front() among all ever played
    uint64_t taken_ = 0;  // the entries before this number are taken
};

}  // namespace velkaro

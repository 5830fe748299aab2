#include "performance/PlayedNotes.h"

#include <algorithm>
#include <limits>

#include "core/NoteEntryText.h"

namespace velkaro {

void PlayedNotes::Played(int32_t note, int64_t heldMs, bool recorded) {
    const int64_t now = clock_.NowNs();
    entries_.push_back({note, heldMs, now});
    if (recorded) taken_ = first_ + entries_.size();
    Forget(now);
}

void PlayedNotes::Forget(int64_t nowNs) {
    while (!entries_.empty() && (entries_.size() > limits_.entries ||
                                 entries_.front().endNs < nowNs - limits_.keepNs)) {
        entries_.pop_front();
        ++first_;
    }
}

size_t PlayedNotes::PhraseStart() const {
    // From the newest entry back, while the entry before ends less than the
    // silence before the earliest start seen so far.
    size_t start = entries_.size();
    int64_t earliest = std::numeric_limits<int64_t>::max();
    while (start > 0) {
        const Entry& e = entries_[start - 1];
        if (earliest != std::numeric_limits<int64_t>::max() && e.endNs <= earliest - limits_.silenceNs)
            break;
        earliest = std::min(earliest, e.endNs - e.heldMs * 1'000'000);
        --start;
    }
    const uint64_t taken = taken_ > first_ ? taken_ - first_ : 0;
    return std::max<size_t>(start, static_cast<size_t>(std::min<uint64_t>(taken, entries_.size())));
}

std::vector<std::string> PlayedNotes::Phrase() {
    Forget(clock_.NowNs());
    std::vector<std::string> phrase;
    for (size_t i = PhraseStart(); i < entries_.size(); ++i)
        phrase.push_back(MakeNoteEntry(entries_[i].note, entries_[i].heldMs));
    return phrase;
}

bool PlayedNotes::HasPhrase() {
    Forget(clock_.NowNs());
    return PhraseStart() < entries_.size();
}

std::vector<std::string> PlayedNotes::TakePhrase() {
    std::vector<std::string> phrase = Phrase();
    taken_ = first_ + entries_.size();
    return phrase;
}

}  // namespace velkaro

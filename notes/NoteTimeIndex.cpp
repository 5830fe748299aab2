#include "notes/NoteTimeIndex.h"

#include <algorithm>

#include "notes/NoteEntry.h"

namespace velkaro {

NoteTimeIndex::NoteTimeIndex(NoteList& list) : list_(list) {
    list_.AddWatcher(this);
    Rebuild();
}

NoteTimeIndex::~NoteTimeIndex() { list_.RemoveWatcher(this); }

NoteTimeIndex::Placed NoteTimeIndex::Place(const std::string& entry) {
    const std::optional<ParsedEntry> parsed = TryParseNoteEntry(entry);
    if (!parsed) return {kUnread, 0};
    const int32_t length = std::max<int32_t>(parsed->duration, 0);
    if (parsed->note == -1) return {kRest, length};
    if (parsed->note < 0 || parsed->note > 127) return {kOutOfRange, length};
    return {static_cast<int16_t>(parsed->note), length};
}

int NoteTimeIndex::FirstEndingFrom(int64_t t) const {
    // Entries follow one another, so their ends rise as their starts do.
    int low = 0, high = Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (End(mid) < t)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int NoteTimeIndex::FirstStartingAfter(int64_t t) const {
    return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), t) - starts_.begin());
}

void NoteTimeIndex::Changed(const NoteListChange& change) {
    switch (change.kind) {
        case NoteListChange::Kind::Inserted: Insert(change.first, change.count); break;
        case NoteListChange::Kind::Removed: Remove(change.first, change.count); break;
        case NoteListChange::Kind::Replaced: Rebuild(); break;
    }
}

void NoteTimeIndex::AddToBlock(int index) {
    const size_t block = Pos(index) / kBlockSize;
    if (block == blockRows_.size()) blockRows_.push_back({});
    const int row = rows_[Pos(index)];
    if (row >= 0) blockRows_[block][static_cast<size_t>(row) / 64] |= uint64_t{1} << (row % 64);
}

void NoteTimeIndex::Rebuild() {
    const int count = list_.Count();
    starts_.clear();
    lengths_.clear();
    rows_.clear();
    blockRows_.clear();
    total_ = 0;
    starts_.reserve(Pos(count));
    lengths_.reserve(Pos(count));
    rows_.reserve(Pos(count));
    for (int i = 0; i < count; ++i) PushBack(Place(list_.At(i)));
}

void NoteTimeIndex::PushBack(const Placed& p) {
    starts_.push_back(total_);
    lengths_.push_back(p.length);
    rows_.push_back(p.row);
    total_ += p.length;
    AddToBlock(Count() - 1);
}

void NoteTimeIndex::Insert(int first, int count) {
    if (first == Count() && count == 1) {
        // An append, as recording makes them: nothing before it moves.
        PushBack(Place(list_.At(first)));
        return;
    }
    std::vector<int32_t> lengths;
    std::vector<int16_t> rows;
    for (int i = first; i < first + count; ++i) {
        const Placed p = Place(list_.At(i));
        lengths.push_back(p.length);
        rows.push_back(p.row);
    }
    starts_.insert(starts_.begin() + first, Pos(count), 0);
    lengths_.insert(lengths_.begin() + first, lengths.begin(), lengths.end());
    rows_.insert(rows_.begin() + first, rows.begin(), rows.end());
    Recount(first);
}

void NoteTimeIndex::Remove(int first, int count) {
    starts_.erase(starts_.begin() + first, starts_.begin() + first + count);
    lengths_.erase(lengths_.begin() + first, lengths_.begin() + first + count);
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
    Recount(first);
}

void NoteTimeIndex::Recount(int first) {
    int64_t t = first > 0 ? End(first - 1) : 0;
    for (size_t i = Pos(first); i < starts_.size(); ++i) {
        starts_[i] = t;
        t += lengths_[i];
    }
    total_ = t;
    const size_t firstBlock = Pos(first) / kBlockSize;
    blockRows_.resize(std::min(blockRows_.size(), firstBlock));
    for (int i = static_cast<int>(firstBlock * kBlockSize); i < Count(); ++i) AddToBlock(i);
}

}  // namespace velkaro

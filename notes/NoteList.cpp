/*
 * Keeps the entries, their byte total and the selection in step while entries go in and come out.
 * Insert, InsertAll, Remove and SetAll wrap Put, Take and Swap and add the report to the journal.
 * Those three tell the watchers first, then update entries, bytes and selection, then tell them
 * again, so a watcher reading the list from a callback finds it consistent. Entries travel as
 * owning pointers, so those taken out reach the journal without their text being copied.
 */
#include "notes/NoteList.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace velkaro {

size_t EntryBytes(const std::string& entry) {
    // A block of its own for the string (16 bytes of the allocator's own),
    // and one more for its text once it outgrows the string's inner buffer.
    constexpr size_t kBlock = sizeof(std::string) + 16;
    // A capacity of 30 adds 47 bytes: the characters, the terminator and the allocator's 16. Up to
    // 15 counts as held within the string.
    const size_t text = entry.capacity() > 15 ? entry.capacity() + 1 + 16 : 0;
    return sizeof(EntryText) + kBlock + text;
}

namespace {

// The entries in blocks of their own; bytes: their EntryBytes added up.
EntryTexts Own(std::vector<std::string> entries, size_t* bytes = nullptr) {
    EntryTexts owned;
    owned.reserve(entries.size());
    size_t sum = 0;
    for (std::string& e : entries) {
        owned.push_back(std::make_unique<const std::string>(std::move(e)));
        if (bytes) sum += EntryBytes(*owned.back());
    }
    if (bytes) *bytes = sum;
    return owned;
}

size_t BytesOf(const EntryTexts& entries) {
    size_t bytes = 0;
    for (const EntryText& e : entries) bytes += EntryBytes(*e);
    return bytes;
}

}  // namespace

void NoteList::Insert(int index, std::string entry) {
    EntryTexts one;
    one.push_back(std::make_unique<const std::string>(std::move(entry)));
    // Kept before Put, which may shift the selection.
    const int before = selected_;
    Put(index, std::move(one));
    if (journal_) journal_->Inserted(index, 1, before);
}

void NoteList::InsertAll(int index, std::vector<std::string> entries) {
    if (entries.empty()) return;
    const int count = static_cast<int>(entries.size());
    const int before = selected_;
    Put(index, Own(std::move(entries)));
    if (journal_) journal_->Inserted(index, count, before);
}

void NoteList::Remove(int index) {
    const int before = selected_;
    EntryTexts taken = Take(index, 1);
    if (journal_) journal_->Removed(index, std::move(taken), before);
}

void NoteList::SetAll(std::vector<std::string> entries) {
    const int before = selected_;
    size_t bytes = 0;
    EntryTexts owned = Own(std::move(entries), &bytes);
    // Read before Swap overwrites the total.
    const size_t oldBytes = bytes_;
    EntryTexts old = Swap(std::move(owned), bytes);
    if (journal_) journal_->Replaced(std::move(old), oldBytes, before);
}

void NoteList::Put(int first, EntryTexts entries) {
    const int count = static_cast<int>(entries.size());
    if (count == 0) return;
    const NoteListChange change{NoteListChange::Kind::Inserted, first, count};
    Changing(change);
    // Counted before the insertion, which moves the pointers out and leaves nulls that BytesOf
    // would dereference.
    bytes_ += BytesOf(entries);
    entries_.insert(entries_.begin() + first, std::make_move_iterator(entries.begin()),
                    std::make_move_iterator(entries.end()));
    // The selection stays on its entry.
    const bool moved = selected_ >= first;
    // With entry 3 selected, 2 entries put in at 3 make it 5; no selection, -1, lies below any
    // valid first and stays.
    if (moved) selected_ += count;
    Changed(change, moved);
}

EntryTexts NoteList::Take(int first, int count) {
    if (count <= 0) return {};
    const NoteListChange change{NoteListChange::Kind::Removed, first, count};
    Changing(change);
    const auto from = entries_.begin() + first;
    // The slots moved from hold null until the erase; from stays valid, as filling taken does not
    // resize entries_.
    EntryTexts taken(std::make_move_iterator(from), std::make_move_iterator(from + count));
    entries_.erase(from, from + count);
    bytes_ -= BytesOf(taken);
    bool moved = false;
    if (selected_ >= first && selected_ < first + count) {
        // The next entry, else the one before it, else none.
        selected_ = first < Count() ? first : Count() - 1;
        moved = true;
    } else if (selected_ >= first + count) {
        selected_ -= count;
    }
    Changed(change, moved);
    return taken;
}

EntryTexts NoteList::Swap(EntryTexts entries, size_t bytes) {
    // The count is that of the new entries, read before they are swapped in.
    const NoteListChange change{NoteListChange::Kind::Replaced, 0, static_cast<int>(entries.size())};
    Changing(change);
    std::swap(entries_, entries);
    bytes_ = bytes;
    const bool moved = selected_ != -1;
    selected_ = -1;
    Changed(change, moved);
    return entries;
}

std::vector<std::string> NoteList::All() const {
    std::vector<std::string> all;
    all.reserve(entries_.size());
    for (const auto& e : entries_) all.push_back(*e);
    return all;
}

void NoteList::Select(int index) {
    selected_ = index >= 0 && index < Count() ? index : -1;
    // Told even when it was selected already: a view that shows another
    // selection takes this one.
    for (NoteListWatcher* w : watchers_) w->SelectionChanged(selected_);
}

void NoteList::AddWatcher(NoteListWatcher* watcher) { watchers_.push_back(watcher); }

void NoteList::RemoveWatcher(NoteListWatcher* watcher) {
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), watcher), watchers_.end());
}

void NoteList::Changing(const NoteListChange& change) {
    // This loop and those in Changed walk watchers_ itself, so a watcher must not add or remove
    // one while it is being told.
    for (auto w = watchers_.rbegin(); w != watchers_.rend(); ++w) (*w)->Changing(change);
}

void NoteList::Changed(const NoteListChange& change, bool selectionMoved) {
    for (NoteListWatcher* w : watchers_) w->Changed(change);
    // A second pass, so that each watcher has heard of the new entries before one is told a
    // position among them.
    if (selectionMoved)
        for (NoteListWatcher* w : watchers_) w->SelectionChanged(selected_);
}

}  // namespace velkaro

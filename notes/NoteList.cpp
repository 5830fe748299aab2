/*
 * Every edit of the entries runs the same course: Changing tells the watchers while the old
 * entries are still in place, then entries_ and selected_ are altered, and Changed tells them
 * again, followed by SelectionChanged if the selection moved. Select leaves the entries alone and
 * sends SelectionChanged only. Insert and Remove use the index as given, so callers must keep it
 * in range.
 */
#include "notes/NoteList.h"

#include <algorithm>
#include <utility>

namespace velkaro {

void NoteList::Insert(int index, std::string entry) {
    const NoteListChange change{NoteListChange::Kind::Inserted, index, 1};
    Changing(change);
    entries_.insert(entries_.begin() + index, std::make_unique<const std::string>(std::move(entry)));
    // The selection stays on its entry.
    const bool moved = selected_ >= index;
    if (moved) ++selected_;
    Changed(change, moved);
}

void NoteList::Remove(int index) {
    const NoteListChange change{NoteListChange::Kind::Removed, index, 1};
    Changing(change);
    entries_.erase(entries_.begin() + index);
    bool moved = false;
    // Count() is already the new length here: with the last of five entries selected, removing it
    // leaves Count() at 4 and selects 3, and removing a sole entry gives -1.
    if (selected_ == index) {
        // The next entry, else the one before it, else none.
        if (index >= Count()) selected_ = Count() - 1;
        // Told even when the number stays the same, because it now names another entry.
        moved = true;
    } else if (selected_ > index) {
        --selected_;
    }
    Changed(change, moved);
}

void NoteList::SetAll(std::vector<std::string> entries) {
    const NoteListChange change{NoteListChange::Kind::Replaced, 0, static_cast<int>(entries.size())};
    Changing(change);
    entries_.clear();
    entries_.reserve(entries.size());
    for (std::string& e : entries) entries_.push_back(std::make_unique<const std::string>(std::move(e)));
    const bool moved = selected_ != -1;
    selected_ = -1;
    Changed(change, moved);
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
    for (auto w = watchers_.rbegin(); w != watchers_.rend(); ++w) (*w)->Changing(change);
}

void NoteList::Changed(const NoteListChange& change, bool selectionMoved) {
    for (NoteListWatcher* w : watchers_) w->Changed(change);
    // A second pass, so that every watcher has followed the new entries before one of them is told
    // an index into them.
    if (selectionMoved)
        for (NoteListWatcher* w : watchers_) w->SelectionChanged(selected_);
}

}  // namespace velkaro

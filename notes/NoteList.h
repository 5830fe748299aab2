#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The melody: the note list's entries in order, the entry selected in it and
// CurrentEntry, the position the editing commands act on. Everything that
// reads or changes the melody (the keyboard and the mouse while recording,
// the editing commands, playback, the note files, the MIDI export and
// import, the unsaved-notes keeper, the window's list) goes through it.
//
// Entries are kept as the bytes they came as (a loaded file may hold any
// bytes), each in a block of its own, so that the list moves only pointers:
// appending costs the same at any length (amortised), and inserting and
// removing cost a pointer move for each entry after the position. Every
// change is told to the watchers with the range it touched, so a view or a
// keeper follows a long list without reading it whole.
//
// The selection follows its entry as a single-selection list box's does: an
// insertion before it moves it down; when its entry is removed, the entry
// after it becomes selected, or the one before it at the end of the list,
// or none once the list is empty. CurrentEntry is a plain position that no
// change of the list moves. Not thread-safe: it lives on the window's thread.
//
// A journal (the undo history) may be set besides the watchers: every
// change made through Insert, InsertAll, Remove and SetAll is told to it
// after the watchers, and the entries a change takes out are handed to it
// instead of being freed. Put, Take and Swap are the journal's own moves
// (undo and redo): they are told to the watchers only.

namespace velkaro {

// One entry as the list holds it, and a run of them.
using EntryText = std::unique_ptr<const std::string>;
using EntryTexts = std::vector<EntryText>;

// The memory an entry takes as the history counts it: the pointer, the
// string and its heap block (with the allocator's overhead, estimated).
size_t EntryBytes(const std::string& entry);

// What a change did to the entries: `count` entries from `first` were put
// in or taken out, or every entry was replaced (first 0, count the new
// number of entries).
struct NoteListChange {
    enum class Kind { Inserted, Removed, Replaced };
    Kind kind;
    int first;
    int count;
};

// Hears of the changes of a NoteList. A watcher added after another hears of
// each change around it: Changing before it, Changed after it.
class NoteListWatcher {
public:
    virtual ~NoteListWatcher() = default;
    // Before the entries change (the list still holds the old ones).
    virtual void Changing(const NoteListChange&) {}
    // After they changed, and after the selection followed.
    virtual void Changed(const NoteListChange&) {}
    // The selection was set (Select) or lost or moved with a change of the
    // entries; after Changed when a change moved it.
    virtual void SelectionChanged(int /*selected*/) {}
};

// Hears of every change of the entries with what it took out. The
// selection before the change is given for a change no command announced.
class NoteListJournal {
public:
    virtual ~NoteListJournal() = default;
    // `count` entries were put in at `first`.
    virtual void Inserted(int first, int count, int selectedBefore) = 0;
    // These entries were taken out from `first`.
    virtual void Removed(int first, EntryTexts taken, int selectedBefore) = 0;
    // Every entry was replaced; these are the old ones (their EntryBytes
    // adding up to oldBytes).
    virtual void Replaced(EntryTexts old, size_t oldBytes, int selectedBefore) = 0;
};

class NoteList {
public:
    NoteList() = default;
    NoteList(const NoteList&) = delete;
    NoteList& operator=(const NoteList&) = delete;

    int Count() const { return static_cast<int>(entries_.size()); }
    // index within the list.
    const std::string& At(int index) const { return *entries_[static_cast<size_t>(index)]; }
    // A copy of every entry.
    std::vector<std::string> All() const;

    // index 0..Count().
    void Insert(int index, std::string entry);
    void Append(std::string entry) { Insert(Count(), std::move(entry)); }
    // Inserts the entries in order at index (0..Count()), as one change.
    void InsertAll(int index, std::vector<std::string> entries);
    // index within the list.
    void Remove(int index);
    // Replaces every entry; selects nothing.
    void SetAll(std::vector<std::string> entries);

    // The selected entry; -1 when none.
    int Selected() const { return selected_; }
    // -1 or a position outside the list: none.
    void Select(int index);

    // CurrentEntry: 0 at start.
    int32_t CurrentEntry() const { return currentEntry_; }
    void SetCurrentEntry(int32_t index) { currentEntry_ = index; }
    // The last entry becomes current (-1 on an empty list).
    void MakeLastEntryCurrent() { currentEntry_ = Count() - 1; }

    // The sum of EntryBytes over the entries.
    size_t Bytes() const { return bytes_; }

    // The journal's moves, told to the watchers only. Put: the entries go
    // in at first (0..Count()). Take: `count` entries from `first` come out
    // (the range within the list). Swap: the entries, whose EntryBytes add
    // up to `bytes`, replace every entry, and the old ones (Bytes() before)
    // come out, without a pass over either. The selection follows as with
    // Insert, Remove and SetAll.
    void Put(int first, EntryTexts entries);
    EntryTexts Take(int first, int count);
    EntryTexts Swap(EntryTexts entries, size_t bytes);
    // Null: none.
    void SetJournal(NoteListJournal* journal) { journal_ = journal; }

    // A watcher hears of every change until it is removed; it must be
    // removed before it goes.
    void AddWatcher(NoteListWatcher* watcher);
    void RemoveWatcher(NoteListWatcher* watcher);

private:
    void Changing(const NoteListChange& change);
    void Changed(const NoteListChange& change, bool selectionMoved);

    EntryTexts entries_;
    size_t bytes_ = 0;
    int selected_ = -1;
    int32_t currentEntry_ = 0;
    std::vector<NoteListWatcher*> watchers_;
    NoteListJournal* journal_ = nullptr;
};

}  // namespace velkaro

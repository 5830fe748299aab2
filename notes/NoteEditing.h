#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "notes/Playback.h"

namespace velkaro {

// The note list as the list box holds it (the only store of the melody).
// Insert and Remove keep the selection on the item it was on, as a list box
// does.
class NoteListView {
public:
    virtual ~NoteListView() = default;
    virtual int Count() const = 0;
    virtual std::string At(int index) const = 0;  // index within the list
    virtual void Insert(int index, const std::string& entry) = 0;  // 0..Count()
    virtual void Remove(int index) = 0;  // index within the list
    virtual std::vector<std::string> All() const = 0;
    virtual void SetAll(std::vector<std::string> entries) = 0;  // replaces, selects nothing
    virtual int Selected() const = 0;  // -1 when none
    virtual void Select(int index) = 0;  // -1 or outside the list: none
};

// The rest lengths of the "Добавить паузу" submenu, whole to sixty-fourth.
inline constexpr int32_t kRestLengths[7] = {1000, 500, 250, 125, 62, 31, 15};

// The editing commands of the note list.
class NoteEditor {
public:
    NoteEditor(NoteListView& list, MelodyPlayer& player) : list_(list), player_(player) {}

    // CurrentEntry: the list position the commands below act on; 0 at start.
    int32_t CurrentEntry() const { return currentEntry_; }
    void SetCurrentEntry(int32_t index) { currentEntry_ = index; }
    // Delete pressed outside the list: the last entry becomes current.
    void MakeLastEntryCurrent() { currentEntry_ = list_.Count() - 1; }

    // rmbNotesClick: makes the selected entry current, shows its numbers
    // (through show) and plays it.
    void Click(const std::function<void(int32_t note, int32_t duration)>& show);
    // Button1Click: replaces the entry at CurrentEntry (or appends).
    void Apply(const std::string& nteText, const std::string& lngText);
    // N12Click: inserts at CurrentEntry.
    void Insert(const std::string& nteText, const std::string& lngText);
    // N11Click: deletes the selected entry and reselects from CurrentEntry.
    void DeleteCurrent();
    // N10Click once confirmed.
    void Clear();
    // N26Click..N32Click: a rest after the selected entry, selected.
    void AddRest(int32_t ms);
    // N34Click.
    void Equalize(const std::string& lngText);
    // N9Click: plays the whole list unless a playback is busy.
    void PlayAll();

    // The entry the edit boxes describe: nte with default -1, lng with default 1.
    static std::string EntryFromEditBoxes(const std::string& nteText, const std::string& lngText);

private:
    std::string Fetch(int index) const;
    void InsertAt(int position, const std::string& entry);

    NoteListView& list_;
    MelodyPlayer& player_;
    int32_t currentEntry_ = 0;
};

}  // namespace velkaro

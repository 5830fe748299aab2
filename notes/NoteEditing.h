#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "notes/NoteHistory.h"
#include "notes/NoteList.h"
#include "notes/Playback.h"

namespace velkaro {

// The rest lengths of the "Добавить паузу" submenu, whole to sixty-fourth.
inline constexpr int32_t kRestLengths[7] = {1000, 500, 250, 125, 62, 31, 15};

// The editing commands of the note list, on the melody's list and its
// CurrentEntry (the position they act on). Each command that changes the
// list is one step of the undo history, when one is given.
class NoteEditor {
public:
    NoteEditor(NoteList& list, MelodyPlayer& player, NoteHistory* history = nullptr)
        : list_(list), player_(player), history_(history) {}

    // rmbNotesClick: makes the selected entry current, shows its numbers
    // (through show) and plays it.
    void Click(const std::function<void(int32_t note, int32_t duration)>& show);
    // Button1Click: replaces the entry at CurrentEntry (or appends).
    void Apply(const std::string& nteText, const std::string& lngText);
    // N12Click: inserts at CurrentEntry.
    void Insert(const std::string& nteText, const std::string& lngText);
    // N11Click: deletes the selected entry and reselects from CurrentEntry.
    // currentBefore: the command began earlier, with CurrentEntry at this
    // (the Delete key; undo sets it back).
    void DeleteCurrent(std::optional<int32_t> currentBefore = std::nullopt);
    // N10Click once confirmed.
    void Clear();
    // N26Click..N32Click: a rest after the selected entry, selected.
    void AddRest(int32_t ms);
    // N34Click.
    void Equalize(const std::string& lngText);
    // "Выровнять по доле": every boundary on the grid (see QuantizeEntries),
    // as one replacement of the whole list, so that one undo restores it.
    // Selects nothing; CurrentEntry stays. An entry that does not convert
    // fails with its conversion error and leaves the list as it was.
    void Quantize(int32_t grid);
    // N9Click: plays the whole list unless a playback is busy. `starting`,
    // when given, is told just before the first entry sounds (the metronome
    // starts a bar there, so that its clicks fall on the melody's beats);
    // nothing is told when nothing plays.
    void PlayAll(const std::function<void()>& starting = {});

    // A recorded note (key, mouse, MIDI input): appended and selected.
    void AppendRecorded(const std::string& entry);
    // "Добавить сыгранное": the entries appended in order, the last one
    // selected, as one step; nothing when there are none.
    void AppendPlayed(std::vector<std::string> entries);

    // The entry the edit boxes describe: nte with default -1, lng with default 1.
    static std::string EntryFromEditBoxes(const std::string& nteText, const std::string& lngText);

private:
    std::string Fetch(int index) const;
    void InsertAt(int position, const std::string& entry);

    NoteList& list_;
    MelodyPlayer& player_;
    NoteHistory* history_;
};

}  // namespace velkaro

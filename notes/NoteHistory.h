#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "notes/NoteList.h"

// The undo history of the melody's list. Every change of the entries is a
// step that can be undone and redone, in order; a command opens a Scope for
// its changes, so a command of several changes is one step. A change made
// with no Scope open is a step of its own, of kind Other.
//
// A step keeps what its command changed and nothing more: the entries it
// took out (moved, not copied: the list hands them over), the positions of
// the ones it put in, and the selection and CurrentEntry before and after.
// Undo puts back what was taken out, takes out what was put in and sets the
// selection and CurrentEntry as they were before the command; redo does the
// command's changes again and sets them as they were after it. Each costs a
// pointer move per entry after the position changed (an undone Clear, load
// or equalize swaps the whole list back at once). A step that changed no
// entry (Delete on an empty list) is no step.
//
// Bounds: at most Limits::steps steps and Limits::bytes bytes (entries held
// counted by EntryBytes, steps by their own size); when a step is added the
// oldest go first until both hold, but the newest step always stays, so
// the last command can be undone whatever it held. A new step drops the
// steps undone before it (there is nothing to redo after a new change).
//
// Undo and Redo do nothing while a Scope is open. Lives on the list's
// thread; the list must outlive the history.
namespace velkaro {

// Which command a step was, for the window to name it.
enum class EditKind : uint8_t {
    Other,       // a change no command announced
    Recorded,    // an entry appended by a key, the mouse or a MIDI input
    Apply,       // "Применить"
    Insert,      // "Добавить в текущую позицию"
    Delete,      // "Удалить текущую", the Delete key
    Clear,       // "Очистить"
    Rest,        // "Добавить паузу"
    Equalize,    // "Уравнять длительность"
    LoadText,    // a .txt file loaded
    LoadMidi,    // a .mid file loaded
    Restore,     // unsaved notes of an earlier run restored
    AddPlayed,   // "Добавить сыгранное"
};

class NoteHistory final : NoteListJournal {
public:
    struct Limits {
        size_t steps = 1000;
        size_t bytes = size_t{64} << 20;
    };

    explicit NoteHistory(NoteList& list) : NoteHistory(list, Limits{}) {}
    NoteHistory(NoteList& list, Limits limits);
    ~NoteHistory() override;
    NoteHistory(const NoteHistory&) = delete;
    NoteHistory& operator=(const NoteHistory&) = delete;

    // The changes made while it lives are one step of this kind. Scopes
    // opened within it join it. A null history: nothing.
    class Scope {
    public:
        Scope(NoteHistory* history, EditKind kind);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        // The command began before the scope, when CurrentEntry was this
        // (the Delete key moves it at the press and deletes at the release).
        void CurrentWas(int32_t current);

    private:
        NoteHistory* history_;
    };

    bool CanUndo() const { return done_ > 0 && depth_ == 0; }
    bool CanRedo() const { return done_ < steps_.size() && depth_ == 0; }
    // The kind of the step Undo / Redo would take back / do again (Other
    // when there is none).
    EditKind UndoKind() const { return done_ > 0 ? steps_[done_ - 1].kind : EditKind::Other; }
    EditKind RedoKind() const { return done_ < steps_.size() ? steps_[done_].kind : EditKind::Other; }
    // False when there is nothing to undo / redo.
    bool Undo();
    bool Redo();

    size_t UndoSteps() const { return done_; }
    size_t RedoSteps() const { return steps_.size() - done_; }
    // What the steps hold now, as the bound counts it.
    size_t Bytes() const { return bytes_; }

    // Told after a step was added, undone or redone.
    void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    // Entries out of the list that a change moves back in when it is undone
    // or redone, and their EntryBytes.
    struct Held {
        EntryTexts entries;
        size_t bytes = 0;
    };
    // One change of a step. Held (only then allocated): a Removed change
    // done, an Inserted change undone, the other list of a Replaced one.
    struct Change {
        int32_t first = 0;
        int32_t count = -1;  // -1: no change (a step being made that has none yet)
        NoteListChange::Kind kind = NoteListChange::Kind::Replaced;
        std::unique_ptr<Held> held;
    };
    // An appended entry's step is this and nothing more.
    struct Step {
        int32_t selectedBefore = -1, currentBefore = 0, selectedAfter = -1, currentAfter = 0;
        Change change;                              // the first
        std::unique_ptr<std::vector<Change>> more;  // the others, in order
        EditKind kind = EditKind::Other;
    };

    void Inserted(int first, int count, int selectedBefore) override;
    void Removed(int first, EntryTexts taken, int selectedBefore) override;
    void Replaced(EntryTexts old, size_t oldBytes, int selectedBefore) override;

    void Open(EditKind kind);
    void Close();
    void Add(Change change, int selectedBefore);
    // bytes: their EntryBytes when known.
    static std::unique_ptr<Held> Hold(EntryTexts entries, std::optional<size_t> bytes = std::nullopt);
    // Moves one change's entries between the list and the step.
    void Move(Change& change, bool undo);
    static size_t StepBytes(const Step& step);

    NoteList& list_;
    Limits limits_;
    std::deque<Step> steps_;
    size_t done_ = 0;  // steps_[0, done_) are done, the rest undone
    size_t bytes_ = 0;
    int depth_ = 0;              // Scopes open
    Step open_;  // the step being made while depth_ > 0
    std::function<void()> listener_;
};

}  // namespace velkaro

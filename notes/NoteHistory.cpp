/*
 * Records the changes the list reports to its journal as steps, and replays them backwards or
 * forwards. Add puts a change in the open step, and closing the outermost Scope pushes that step
 * behind the done ones; a change outside a Scope opens and closes its own. Undo and Redo shift the
 * done_ boundary and let Move trade entries with the list through Put, Take and Swap, which do not
 * call the journal, so replaying records nothing.
 */
#include "notes/NoteHistory.h"

#include <utility>

namespace velkaro {

NoteHistory::NoteHistory(NoteList& list, Limits limits) : list_(list), limits_(limits) {
    list_.SetJournal(this);
}

NoteHistory::~NoteHistory() { list_.SetJournal(nullptr); }

NoteHistory::Scope::Scope(NoteHistory* history, EditKind kind) : history_(history) {
    if (history_) history_->Open(kind);
}

NoteHistory::Scope::~Scope() {
    if (history_) history_->Close();
}

void NoteHistory::Scope::CurrentWas(int32_t current) {
    // Only the outermost scope may set this; a nested one would overwrite where the enclosing
    // command began.
    if (history_ && history_->depth_ == 1) history_->open_.currentBefore = current;
}

void NoteHistory::Open(EditKind kind) {
    if (depth_++ > 0) return;
    open_ = Step();
    open_.kind = kind;
    open_.selectedBefore = list_.Selected();
    open_.currentBefore = list_.CurrentEntry();
}

void NoteHistory::Close() {
    if (--depth_ > 0) return;
    // A command that changed no entry leaves no step.
    if (open_.change.count < 0) return;
    open_.selectedAfter = list_.Selected();
    open_.currentAfter = list_.CurrentEntry();
    // What was undone cannot be redone after a new change.
    while (steps_.size() > done_) {
        bytes_ -= StepBytes(steps_.back());
        steps_.pop_back();
    }
    bytes_ += StepBytes(open_);
    steps_.push_back(std::move(open_));
    done_ = steps_.size();
    // The step just added is the last, so it stays even when it alone exceeds the bytes. Each drop
    // at the front shifts the others down by one, and done_ with them.
    while (steps_.size() > 1 && (steps_.size() > limits_.steps || bytes_ > limits_.bytes)) {
        bytes_ -= StepBytes(steps_.front());
        steps_.pop_front();
        --done_;
    }
    if (listener_) listener_();
}

std::unique_ptr<NoteHistory::Held> NoteHistory::Hold(EntryTexts entries, std::optional<size_t> bytes) {
    auto held = std::make_unique<Held>();
    if (bytes)
        held->bytes = *bytes;
    else
        for (const EntryText& e : entries) held->bytes += EntryBytes(*e);
    held->entries = std::move(entries);
    return held;
}

void NoteHistory::Add(Change change, int selectedBefore) {
    const bool own = depth_ == 0;
    if (own) {
        // A change that no command announced is a step of its own.
        Open(EditKind::Other);
        // The journal is told after the list has changed, so Open read a selection that may have
        // moved already. CurrentEntry needs no such care, as changes of the list leave it alone.
        open_.selectedBefore = selectedBefore;
    }
    Step& step = open_;
    if (step.change.count < 0) {
        step.change = std::move(change);
    } else {
        if (!step.more) step.more = std::make_unique<std::vector<Change>>();
        step.more->push_back(std::move(change));
    }
    if (own) Close();
}

void NoteHistory::Inserted(int first, int count, int selectedBefore) {
    Add({first, count, NoteListChange::Kind::Inserted, nullptr}, selectedBefore);
}

void NoteHistory::Removed(int first, EntryTexts taken, int selectedBefore) {
    const int count = static_cast<int>(taken.size());
    Add({first, count, NoteListChange::Kind::Removed, Hold(std::move(taken))}, selectedBefore);
}

void NoteHistory::Replaced(EntryTexts old, size_t oldBytes, int selectedBefore) {
    // Emptying an empty list changes nothing.
    if (old.empty() && list_.Count() == 0) return;
    // Count 0, not the -1 that Close takes for a step without changes; Move uses neither number
    // for a replacement.
    Add({0, 0, NoteListChange::Kind::Replaced, Hold(std::move(old), oldBytes)}, selectedBefore);
}

size_t NoteHistory::StepBytes(const Step& step) {
    const auto heldBytes = [](const Change& c) {
        return c.held ? sizeof(Held) + c.held->bytes + c.held->entries.capacity() * sizeof(EntryText) : 0;
    };
    size_t bytes = sizeof(Step) + heldBytes(step.change);
    if (step.more) {
        bytes += sizeof(std::vector<Change>) + step.more->capacity() * sizeof(Change);
        for (const Change& c : *step.more) bytes += heldBytes(c);
    }
    return bytes;
}

void NoteHistory::Move(Change& change, bool undo) {
    using Kind = NoteListChange::Kind;
    switch (change.kind) {
        case Kind::Inserted:
        case Kind::Removed:
            // Undoing an insertion and redoing a removal both take entries out; the other two
            // cases put the held ones back. An insertion of 2 at 5 is undone by Take(5, 2) and
            // redone by a Put at 5.
            if ((change.kind == Kind::Inserted) == undo) {
                change.held = Hold(list_.Take(change.first, change.count));
            } else {
                list_.Put(change.first, std::move(change.held->entries));
                change.held.reset();
            }
            break;
        case Kind::Replaced: {
            // Read before Swap, which sets the list's total to that of the incoming entries.
            const size_t listBytes = list_.Bytes();
            change.held->entries = list_.Swap(std::move(change.held->entries), change.held->bytes);
            change.held->bytes = listBytes;
            break;
        }
    }
}

bool NoteHistory::Undo() {
    if (!CanUndo()) return false;
    Step& step = steps_[done_ - 1];
    // Move changes what the step holds, so its size leaves the total before and enters it again
    // after.
    bytes_ -= StepBytes(step);
    if (step.more)
        for (auto c = step.more->rbegin(); c != step.more->rend(); ++c) Move(*c, true);
    // The first change goes last, because each position holds only for the list as that change
    // left it.
    Move(step.change, true);
    bytes_ += StepBytes(step);
    --done_;
    // Comes after the moves, since they shift the selection themselves and Select checks the
    // position against the present count.
    list_.Select(step.selectedBefore);
    list_.SetCurrentEntry(step.currentBefore);
    if (listener_) listener_();
    return true;
}

bool NoteHistory::Redo() {
    if (!CanRedo()) return false;
    Step& step = steps_[done_];
    bytes_ -= StepBytes(step);
    Move(step.change, false);
    if (step.more)
        for (Change& c : *step.more) Move(c, false);
    bytes_ += StepBytes(step);
    ++done_;
    list_.Select(step.selectedAfter);
    list_.SetCurrentEntry(step.currentAfter);
    if (listener_) listener_();
    return true;
}

}  // namespace velkaro

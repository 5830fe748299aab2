/*
 * Edits a list of text entries and hands them to a player as comma-terminated text. Each command
 * that changes the entries opens a NoteHistory::Scope before it touches the list; the helpers open
 * none and rely on their caller's. The list keeps a selection and a current entry separately, and
 * commands differ in which one they act on.
 */
#include "notes/NoteEditing.h"

#include "core/CommandError.h"
#include "notes/NoteEntry.h"
#include "notes/Quantize.h"

namespace velkaro {

// Text that is no number becomes note -1, the value AddRest uses for a rest, with length 1.
std::string NoteEditor::EntryFromEditBoxes(const std::string& nteText, const std::string& lngText) {
    return MakeNoteEntry(StrToIntDef(nteText, -1), StrToIntDef(lngText, 1));
}

std::string NoteEditor::Fetch(int index) const {
    if (index < 0 || index >= list_.Count())
        throw CommandError::IndexOutOfBounds(index);
    return list_.At(index);
}

// Position -1 appends, and so does a position equal to the count.
void NoteEditor::InsertAt(int position, const std::string& entry) {
    if (position == -1) position = list_.Count();
    if (position < 0 || position > list_.Count()) throw CommandError::CannotInsert();
    list_.Insert(position, entry);
}

// The current entry moves before Fetch checks it, so it stays moved even when Fetch throws.
void NoteEditor::Click(const std::function<void(int32_t, int32_t)>& show) {
    list_.SetCurrentEntry(list_.Selected());
    const std::string entry = Fetch(list_.CurrentEntry());
    const ParsedEntry parsed = ParseNoteEntry(entry);
    show(parsed.note, parsed.duration);
    player_.PlayMelody(entry + ",", list_.CurrentEntry());
}

void NoteEditor::Apply(const std::string& nteText, const std::string& lngText) {
    NoteHistory::Scope step(history_, EditKind::Apply);
    const std::string entry = EntryFromEditBoxes(nteText, lngText);
    // Read before the removal, so the new entry lands on the old index: with three entries and
    // current 2, removal leaves two and InsertAt(2) appends. At -1 nothing is removed and the
    // entry is appended.
    const int32_t current = list_.CurrentEntry();
    if (current >= 0 && current < list_.Count()) list_.Remove(current);
    InsertAt(current, entry);
}

void NoteEditor::Insert(const std::string& nteText, const std::string& lngText) {
    NoteHistory::Scope step(history_, EditKind::Insert);
    InsertAt(list_.CurrentEntry(), EntryFromEditBoxes(nteText, lngText));
}

void NoteEditor::DeleteCurrent(std::optional<int32_t> currentBefore) {
    NoteHistory::Scope step(history_, EditKind::Delete);
    if (currentBefore) step.CurrentWas(*currentBefore);
    const int selected = list_.Selected();
    if (list_.Count() > 0 && selected >= 0) list_.Remove(selected);
    // Counted from the current entry, not from the row just removed: current 3 selects 2.
    list_.Select(list_.CurrentEntry() - 1);
    list_.SetCurrentEntry(list_.Selected());
}

void NoteEditor::Clear() {
    NoteHistory::Scope step(history_, EditKind::Clear);
    list_.SetAll({});
}

void NoteEditor::AddRest(int32_t ms) {
    NoteHistory::Scope step(history_, EditKind::Rest);
    // With selection -1 the rest goes to the front, where InsertAt would append.
    list_.Insert(list_.Selected() + 1, MakeNoteEntry(-1, ms));
    list_.Select(list_.Selected() + 1);
}

void NoteEditor::Equalize(const std::string& lngText) {
    NoteHistory::Scope step(history_, EditKind::Equalize);
    const int32_t d = StrToIntDef(lngText, 1);
    const std::string result = EqualizeDurations(CommaText(list_.All()), d);
    list_.SetAll(result.empty() ? std::vector<std::string>{} : SplitAtCommas(result));
}

void NoteEditor::Quantize(int32_t grid) {
    if (list_.Count() == 0) return;
    // Computed before the scope opens, so an exception here leaves list and history untouched.
    std::vector<std::string> quantized = QuantizeEntries(list_.All(), grid);
    NoteHistory::Scope step(history_, EditKind::Quantize);
    list_.SetAll(std::move(quantized));
}

void NoteEditor::AppendRecorded(const std::string& entry) {
    NoteHistory::Scope step(history_, EditKind::Recorded);
    list_.Append(entry);
    list_.Select(list_.Count() - 1);
}

void NoteEditor::AppendPlayed(std::vector<std::string> entries) {
    if (entries.empty()) return;
    NoteHistory::Scope step(history_, EditKind::AddPlayed);
    list_.InsertAll(list_.Count(), std::move(entries));
    list_.Select(list_.Count() - 1);
}

void NoteEditor::PlayAll(const std::function<void()>& starting) {
    if (player_.PlaybackBusy()) return;
    const std::string text = CommaText(list_.All());
    if (text.empty()) return;
    // Runs only once playback is certain to be requested, after the busy and empty checks.
    if (starting) starting();
    player_.PlayMelody(text + ",", 0);
}

}  // namespace velkaro

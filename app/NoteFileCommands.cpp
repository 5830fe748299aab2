/*
 * Carries out the note list's load, save and restore commands, using the window, the dialogs and
 * the prompts through references given at construction. Loads and restores read the whole file
 * before they touch the list, so a failed read cannot leave it half replaced. Saves and loads
 * report their entries through saved() only once the file work has succeeded.
 */
#include "app/NoteFileCommands.h"

#include <utility>

#include "app/ErrorReport.h"
#include "app/FileDialogs.h"
#include "app/Prompts.h"
#include "app/Texts.h"
#include "core/FileIO.h"
#include "notes/NoteList.h"
#include "notes/TextFiles.h"
#include "notes/UnsavedNotes.h"
#include "smf/MidiExport.h"
#include "smf/MidiImport.h"

namespace velkaro {

NoteFileCommands::NoteFileCommands(Window& window, FileDialogs& dialogs, Prompts& prompts,
                                   NoteList& notes)
    : window_(window), dialogs_(dialogs), prompts_(prompts), notes_(notes) {}

// Null is accepted and makes the restore unavailable.
void NoteFileCommands::SetUnsaved(UnsavedNotes* unsaved) {
    unsaved_ = unsaved;
    window_.RestoreAvailable(unsaved_ && unsaved_->HasEarlier());
}

void NoteFileCommands::saved(const std::vector<std::string>& entries) {
    if (unsaved_) unsaved_->Saved(entries);
}

void NoteFileCommands::ExportMidi() {
    window_.InvertRecordSwitch();
    // The name is shared with SaveText, so a name chosen there is offered here again with only its
    // extension changed.
    saveName_ = ChangeFileExt(saveName_, kMidiExtension);
    const auto path = dialogs_.Save(window_.DialogParent(),
                                    {Text(kSaveNotesTitle), Text(kMidiDialogFilter),
                                     Text(kMidiDefaultSuffix), saveName_});
    if (!path) return;
    saveName_ = *path;
    // One copy is both written and reported as saved, so the two cannot differ.
    const std::vector<std::string> entries = notes_.All();
    const WriteResult written = ExportMidiFile(entries, window_.FileTempo(), window_.Program(), *path);
    if (written == WriteResult::Ok)
        saved(entries);
    else
        prompts_.Tell(window_.DialogParent(), MidiWriteFailure(written, *path));
}

void NoteFileCommands::SaveText() {
    window_.RecordingOff();
    saveName_ = ChangeFileExt(saveName_, kTextExtension);
    const auto path = dialogs_.Save(window_.DialogParent(),
                                    {Text(kSaveNotesTitle), Text(kTextDialogFilter),
                                     Text(kTextDefaultSuffix), saveName_});
    if (!path) return;
    saveName_ = *path;
    const std::vector<std::string> entries = notes_.All();
    const WriteResult written = SaveNoteFile(*path, entries);
    // After a failed write saved() is not called, so the keeper is never told that these entries
    // reached a file.
    if (written == WriteResult::Ok)
        saved(entries);
    else
        ShowCommandErrorReport(written == WriteResult::CannotCreate
                                   ? CommandError::CannotCreate(path->toStdString())
                                   : CommandError::WriteFailed());
}

void NoteFileCommands::LoadText() {
    window_.RecordingOff();
    const auto path = dialogs_.Open(window_.DialogParent(),
                                    {Text(kLoadNotesTitle), Text(kTextDialogFilter),
                                     Text(kTextDefaultSuffix), loadName_});
    if (!path) return;
    // Remembered before the read, so a file that fails to load is still the name offered next
    // time.
    loadName_ = *path;
    std::vector<std::string> entries = LoadNoteFile(*path);
    // Must come before SetAll, which is handed the vector by move; afterwards its contents can't
    // be relied on.
    saved(entries);
    notes_.SetAll(std::move(entries));
}

void NoteFileCommands::LoadMidi() {
    window_.RecordingOff();
    const auto path = dialogs_.Open(window_.DialogParent(),
                                    {Text(kLoadNotesTitle), Text(kMidiLoadFilter),
                                     Text(kMidiDefaultSuffix), loadMidiName_});
    if (!path) return;
    loadMidiName_ = *path;
    MidiMelody melody;
    // Only a refusal by the import is reported here; other exceptions pass to the caller. Either
    // way the list is still untouched.
    try {
        melody = LoadMidiMelody(*path);
    } catch (const MidiFileRefused& refused) {
        ShowErrorReport(MidiRefusalText(refused));
        return;
    }
    saved(melody.entries);
    notes_.SetAll(std::move(melody.entries));
    // The durations are beats of the file's first tempo: the slider set to it
    // plays them as the file does.
    window_.ShowTempo(SliderTempo(melody.firstTempo));
    // A file without a program leaves the selected instrument as it is.
    if (melody.program) window_.ChooseProgram(*melody.program);
}

void NoteFileCommands::RestoreUnsaved() {
    if (!unsaved_ || !unsaved_->HasEarlier()) return;
    // A file that is refused leaves the list as it is, without a question.
    std::vector<std::string> entries = unsaved_->LoadEarlier();
    // An empty list has nothing to lose, so it is filled without asking. Declining returns before
    // EarlierRestored, so the earlier notes stay on offer.
    if (notes_.Count() > 0 &&
        !prompts_.Ask(window_.DialogParent(),
                      {Prompts::Icon::Warning, Text(kRestoreNotesTitle), Text(kRestoreNotesQuestion)}))
        return;
    // Unlike the loads, this does not call saved(): the restored entries are not reported as
    // saved.
    notes_.SetAll(std::move(entries));
    unsaved_->EarlierRestored();
    window_.RestoreAvailable(unsaved_->HasEarlier());
}

}  // namespace velkaro

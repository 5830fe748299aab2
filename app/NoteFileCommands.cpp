#include "app/NoteFileCommands.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <memory>
#include <utility>

#include "app/ErrorReport.h"
#include "app/FileDialogs.h"
#include "app/Prompts.h"
#include "app/Texts.h"
#include "core/FileIO.h"
#include "midi/MelodyRenderer.h"
#include "notes/NoteHistory.h"
#include "notes/NoteList.h"
#include "notes/Playback.h"
#include "notes/TextFiles.h"
#include "notes/UnsavedNotes.h"
#include "smf/MidiExport.h"
#include "smf/MidiImport.h"

namespace velkaro {

NoteFileCommands::NoteFileCommands(Window& window, FileDialogs& dialogs, Prompts& prompts,
                                   NoteList& notes)
    : window_(window), dialogs_(dialogs), prompts_(prompts), notes_(notes) {}

void NoteFileCommands::SetUnsaved(UnsavedNotes* unsaved) {
    unsaved_ = unsaved;
    window_.RestoreAvailable(unsaved_ && unsaved_->HasEarlier());
}

void NoteFileCommands::saved(const std::vector<std::string>& entries) {
    if (unsaved_) unsaved_->Saved(entries);
}

void NoteFileCommands::ExportMidi() {
    window_.InvertRecordSwitch();
    saveName_ = ChangeFileExt(saveName_, kMidiExtension);
    const auto path = dialogs_.Save(window_.DialogParent(),
                                    {Text(kSaveNotesTitle), Text(kMidiDialogFilter),
                                     Text(kMidiDefaultSuffix), saveName_});
    if (!path) return;
    saveName_ = *path;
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
    loadName_ = *path;
    std::vector<std::string> entries = LoadNoteFile(*path);
    saved(entries);
    replace(EditKind::LoadText, std::move(entries));
}

void NoteFileCommands::LoadMidi() {
    window_.RecordingOff();
    const auto path = dialogs_.Open(window_.DialogParent(),
                                    {Text(kLoadNotesTitle), Text(kMidiLoadFilter),
                                     Text(kMidiDefaultSuffix), loadMidiName_});
    if (!path) return;
    loadMidiName_ = *path;
    MidiMelody melody;
    try {
        melody = LoadMidiMelody(*path);
    } catch (const MidiFileRefused& refused) {
        ShowErrorReport(MidiRefusalText(refused));
        return;
    }
    saved(melody.entries);
    replace(EditKind::LoadMidi, std::move(melody.entries));
    // The durations are beats of the file's first tempo: the slider set to it
    // plays them as the file does.
    window_.ShowTempo(SliderTempo(melody.firstTempo));
    if (melody.program) window_.ChooseProgram(*melody.program);
}

void NoteFileCommands::RestoreUnsaved() {
    if (!unsaved_ || !unsaved_->HasEarlier()) return;
    // A file that is refused leaves the list as it is, without a question.
    std::vector<std::string> entries = unsaved_->LoadEarlier();
    if (notes_.Count() > 0 &&
        !prompts_.Ask(window_.DialogParent(),
                      {Prompts::Icon::Warning, Text(kRestoreNotesTitle), Text(kRestoreNotesQuestion)}))
        return;
    replace(EditKind::Restore, std::move(entries));
    unsaved_->EarlierRestored();
    window_.RestoreAvailable(unsaved_->HasEarlier());
}

void NoteFileCommands::replace(EditKind kind, std::vector<std::string> entries) {
    NoteHistory::Scope step(history_, kind);
    notes_.SetAll(std::move(entries));
}

namespace {

AudioFileType AudioTypeOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("flac")) return AudioFileType::Flac;
    if (suffix == QLatin1String("ogg") || suffix == QLatin1String("oga")) return AudioFileType::Ogg;
    return AudioFileType::Wav;
}

// Melodies shorter than this render without a progress dialog (a minute
// takes about half a second).
constexpr int64_t kProgressFromMs = 20'000;

}  // namespace

void NoteFileCommands::SaveAudio(MelodyRenderer* renderer) {
    window_.RecordingOff();
    QWidget* parent = window_.DialogParent();
    const std::vector<std::string> entries = notes_.All();
    if (entries.empty()) {
        prompts_.Tell(parent, {Prompts::Icon::Warning, Text(kAudioSaveTitle), Text(kAudioEmptyText)});
        return;
    }
    // An entry that does not convert fails here, before anything is asked.
    const MelodySchedule schedule = ScheduleMelody(entries, window_.FileTempo());
    if (!renderer) {
        prompts_.Tell(parent, {Prompts::Icon::Warning, Text(kAudioSaveTitle), Text(kAudioNoSynthText)});
        return;
    }
    saveName_ = ChangeFileExt(saveName_, u".wav");
    const auto path = dialogs_.Save(parent, {Text(kAudioSaveTitle), Text(kAudioDialogFilter),
                                             QStringLiteral("wav"), saveName_});
    if (!path) return;
    saveName_ = *path;

    const auto failed = [&](const QString& text) {
        prompts_.Tell(parent, {Prompts::Icon::Critical, Text(kAudioFailureCaption), text});
    };
    QTemporaryDir dir;
    if (!dir.isValid()) return failed(Text(kAudioRenderFailedText));
    RenderRequest request;
    request.notes = schedule.notes;
    request.lengthMs = schedule.lengthMs;
    request.program = window_.Program();
    request.type = AudioTypeOf(*path);
    request.path = dir.filePath(QStringLiteral("render")).toStdString();

    std::unique_ptr<QProgressDialog> progress;
    if (schedule.lengthMs >= kProgressFromMs) {
        progress = std::make_unique<QProgressDialog>(Text(kAudioProgressText), Text(kAudioProgressCancel), 0,
                                                     1000, parent);
        progress->setObjectName(QStringLiteral("audioProgress"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(300);
    }
    const RenderOutcome outcome = renderer->Render(request, [&](double done) {
        if (!progress) return true;
        progress->setValue(static_cast<int>(done * 1000));
        QApplication::processEvents();
        return !progress->wasCanceled();
    });
    progress.reset();

    switch (outcome.kind) {
        case RenderOutcome::Kind::Ok: break;
        case RenderOutcome::Kind::Cancelled: return;
        case RenderOutcome::Kind::NoSynthesizer: return failed(Text(kAudioNoSynthText));
        case RenderOutcome::Kind::NoSoundFont:
            return failed(AudioNoSoundFontText(QString::fromStdString(outcome.detail)));
        case RenderOutcome::Kind::CannotWrite: return failed(Text(kAudioRenderFailedText));
    }
    QFile rendered(QString::fromStdString(request.path));
    if (!rendered.open(QIODevice::ReadOnly)) return failed(Text(kAudioRenderFailedText));
    const QByteArray bytes = rendered.readAll();
    const WriteResult written =
        WriteFileSafely(*path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (written != WriteResult::Ok) prompts_.Tell(parent, MidiWriteFailure(written, *path));
}

}  // namespace velkaro

#include "app/AudioFileCommands.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <memory>

#include "app/ErrorReport.h"
#include "app/FileDialogs.h"
#include "app/Instrument.h"
#include "app/Prompts.h"
#include "app/Texts.h"
#include "core/FileIO.h"
#include "notes/NoteList.h"
#include "notes/Playback.h"

namespace velkaro {

namespace {

const QString kTitle = QStringLiteral("Сохранить ноты в звуковой файл");
const QString kFilter =
    QStringLiteral("WAV-файлы(*.wav);;FLAC-файлы(*.flac);;Ogg Vorbis-файлы(*.ogg *.oga)");
const QString kFailureCaption = QStringLiteral("Ошибка записи в файл");

AudioFileType TypeOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("flac")) return AudioFileType::Flac;
    if (suffix == QLatin1String("ogg") || suffix == QLatin1String("oga")) return AudioFileType::Ogg;
    return AudioFileType::Wav;
}

// Melodies shorter than this render without a progress dialog.
constexpr int64_t kProgressFromMs = 20'000;

}  // namespace

AudioFileCommands::AudioFileCommands(Instrument& instrument, NoteList& notes, Window window,
                                     QMenu* fileMenu, QAction* fileBefore, QMenu* notesMenu,
                                     QAction* notesBefore)
    : in_(instrument), notes_(notes), window_(std::move(window)) {
#ifndef _WIN32
    auto* file = new QAction(QStringLiteral("Сохранить записанные ноты в *.wav"), fileMenu);
    file->setObjectName(QStringLiteral("wav1"));
    file->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    fileMenu->insertAction(fileBefore, file);
    // The list's item shows the same key; the file menu's takes it.
    auto* list = new QAction(QStringLiteral("Сохранить в *.wav файл"), notesMenu);
    list->setObjectName(QStringLiteral("wav2"));
    list->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    list->setShortcutContext(Qt::WidgetShortcut);
    notesMenu->insertAction(notesBefore, list);
    for (QAction* a : {file, list})
        connect(a, &QAction::triggered, this, [this] { RunHandler([this] { Save(); }); });
#else
    (void)fileMenu, (void)fileBefore, (void)notesMenu, (void)notesBefore;
#endif
}

void AudioFileCommands::Save() {
    Prompts& prompts = *window_.prompts;
    const std::vector<std::string> entries = notes_.All();
    if (entries.empty()) {
        prompts.Tell(window_.parent, {Prompts::Icon::Warning, kTitle,
                                      QStringLiteral("Список нот пуст: записывать нечего.")});
        return;
    }
    // The entries are checked before anything is asked.
    const MelodySchedule schedule = ScheduleMelody(entries, window_.tempo());
    MelodyRenderer* renderer = in_.renderer();
    if (!renderer) {
        prompts.Tell(window_.parent, {Prompts::Icon::Warning, kTitle,
                                      QStringLiteral("Встроенный синтезатор недоступен.")});
        return;
    }
    fileName_ = ChangeFileExt(fileName_, u".wav");
    const auto path = window_.dialogs->Save(window_.parent, {kTitle, kFilter, QStringLiteral("wav"), fileName_});
    if (!path) return;
    fileName_ = *path;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        ShowCommandErrorReport(CommandError::CannotCreate(dir.path().toStdString()));
        return;
    }
    RenderRequest request;
    request.notes = schedule.notes;
    request.lengthMs = schedule.lengthMs;
    request.program = window_.program();
    request.type = TypeOf(*path);
    request.path = dir.filePath(QStringLiteral("render")).toStdString();

    std::unique_ptr<QProgressDialog> dialog;
    if (schedule.lengthMs >= kProgressFromMs) {
        dialog = std::make_unique<QProgressDialog>(QStringLiteral("Запись звукового файла..."),
                                                   QStringLiteral("Отмена"), 0, 1000, window_.parent);
        dialog->setObjectName(QStringLiteral("wavProgress"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(300);
    }
    const RenderOutcome outcome = renderer->Render(request, [&](double done) {
        if (!dialog) return true;
        dialog->setValue(static_cast<int>(done * 1000));
        QApplication::processEvents();
        return !dialog->wasCanceled();
    });
    dialog.reset();

    using Kind = RenderOutcome::Kind;
    switch (outcome.kind) {
        case Kind::Ok: break;
        case Kind::Cancelled: return;
        case Kind::NoSynthesizer:
            prompts.Tell(window_.parent, {Prompts::Icon::Critical, kFailureCaption,
                                          QStringLiteral("Не удалось запустить встроенный синтезатор.")});
            return;
        case Kind::NoSoundFont:
            prompts.Tell(window_.parent,
                         {Prompts::Icon::Critical, kFailureCaption,
                          QStringLiteral("Не удалось загрузить звуковой банк %1.")
                              .arg(QString::fromStdString(outcome.detail))});
            return;
        case Kind::CannotWrite:
            prompts.Tell(window_.parent, {Prompts::Icon::Critical, kFailureCaption,
                                          QStringLiteral("Не удалось записать звук во временный файл.")});
            return;
    }
    QFile rendered(QString::fromStdString(request.path));
    if (!rendered.open(QIODevice::ReadOnly)) {
        prompts.Tell(window_.parent, {Prompts::Icon::Critical, kFailureCaption,
                                      QStringLiteral("Не удалось записать звук во временный файл.")});
        return;
    }
    const QByteArray bytes = rendered.readAll();
    const WriteResult written = WriteFileSafely(*path, std::string_view(bytes.constData(), bytes.size()));
    if (written != WriteResult::Ok) prompts.Tell(window_.parent, MidiWriteFailure(written, *path));
}

}  // namespace velkaro

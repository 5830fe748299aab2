#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace velkaro {

class FileDialogs;
class Instrument;
class NoteList;
class Prompts;

// The melody rendered into an audio file: "Сохранить записанные ноты в
// *.wav" in the file menu (Ctrl+F9) and "Сохранить в *.wav файл" in the note
// list's pop-up menu. The list is rendered with the built-in synthesizer at
// the tempo and with the instrument the window reports, with the timing of
// F5, into a temporary file, and then saved over the chosen file as every
// save is (the old file stays whole when that fails). WAV, FLAC and Ogg
// Vorbis, by the dialog's filter or the name's extension. A progress dialog
// that can cancel shows for longer lists. An empty list writes nothing and
// says so. The items exist only where the platform has a built-in
// synthesizer (not on Windows).
class AudioFileCommands : public QObject {
    Q_OBJECT
public:
    struct Window {
        QWidget* parent;
        FileDialogs* dialogs;
        Prompts* prompts;
        std::function<int32_t()> tempo;    // the file-tempo slider
        std::function<int32_t()> program;  // the chosen instrument
    };
    AudioFileCommands(Instrument& instrument, NoteList& notes, Window window, QMenu* fileMenu,
                      QAction* fileBefore, QMenu* notesMenu, QAction* notesBefore);

    // Both items: asks for the file and renders into it.
    void Save();

private:
    Instrument& in_;
    NoteList& notes_;
    Window window_;
    QString fileName_;  // the dialog's name between uses
};

}  // namespace velkaro

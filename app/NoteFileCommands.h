#pragma once
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace velkaro {

class FileDialogs;
class NoteList;
class Prompts;
class UnsavedNotes;

// The note list's file commands, each from its dialog to the list:
//   SaveText    asks where (save dialog), writes the entries as a note file;
//   ExportMidi  inverts the record switch, asks where, writes a MIDI file
//               with the window's tempo and instrument;
//   LoadText    asks which note file (open dialog), replaces the entries;
//   LoadMidi    asks which MIDI file (a dialog of its own), replaces the
//               entries and sets the tempo to the file's first tempo and the
//               instrument to its first program, if it has one;
//   RestoreUnsaved  replaces the entries with the unsaved notes of an
//               earlier run, asking first when the list holds any.
// The saves and loads switch recording off first (the switch's check mark
// stays as it is), a cancelled dialog ends the command there, and what was
// written or read becomes the saved state of the unsaved-notes keeper.
// The save dialog keeps one file name for both saves (its extension changed
// to the format's), each open dialog its own.
//
// Failures: a note file that cannot be read, or an unsaved-notes file that is
// refused, throws CommandError out of the command with the list as it was;
// a note file that cannot be written is shown by the error report, a MIDI
// file that cannot be written in a box of its own, a MIDI file refused by
// the import by the error report; the old file and the list are kept.
// GUI thread only.
class NoteFileCommands {
public:
    // What the commands need of the window.
    class Window {
    public:
        virtual ~Window() = default;
        // The dialogs' and boxes' parent.
        virtual QWidget* DialogParent() = 0;
        // As a click on the record switch: it flips and shows its check mark.
        virtual void InvertRecordSwitch() = 0;
        // Recording off, the switch's check mark left as it is.
        virtual void RecordingOff() = 0;
        // The tempo slider's position (beats per minute) and the selected
        // instrument.
        virtual int32_t FileTempo() = 0;
        virtual int32_t Program() = 0;
        // Moves the tempo slider, which sets the player's tempo.
        virtual void ShowTempo(int32_t bpm) = 0;
        // Selects an instrument and sends its program, selected already or not.
        virtual void ChooseProgram(int32_t program) = 0;
        // Whether the restore of unsaved notes can be asked for.
        virtual void RestoreAvailable(bool available) = 0;
    };

    NoteFileCommands(Window& window, FileDialogs& dialogs, Prompts& prompts, NoteList& notes);

    // Where the list's unsaved entries are kept (nowhere while null); shows
    // whether an earlier run left some.
    void SetUnsaved(UnsavedNotes* unsaved);

    void SaveText();
    void ExportMidi();
    void LoadText();
    void LoadMidi();
    void RestoreUnsaved();

private:
    void saved(const std::vector<std::string>& entries);

    Window& window_;
    FileDialogs& dialogs_;
    Prompts& prompts_;
    NoteList& notes_;
    UnsavedNotes* unsaved_ = nullptr;
    // The file names the dialogs offer: the save dialog's, the note-file
    // open dialog's and the MIDI open dialog's.
    QString saveName_, loadName_, loadMidiName_;
};

}  // namespace velkaro

#pragma once

namespace velkaro {

// What the keyboard loop asks of the main window: where the keyboard focus
// is, moving it, and closing. Called on the window's thread.
class LoopWindow {
public:
    virtual ~LoopWindow() = default;
    // One of the edit boxes (note, duration, the instrument list's editor)
    // has the focus: keys typed there play nothing.
    virtual bool EditorsFocused() = 0;
    // The note list has the focus.
    virtual bool NotesFocused() = 0;
    // Moves the focus to the octave slider (after a note is played).
    virtual void FocusOctaveSlider() = 0;
    // Moves the focus to the note list (Delete pressed outside it).
    virtual void FocusNotes() = 0;
    // Closes the window, which ends the program (Esc, or no output device).
    virtual void RequestClose() = 0;
};

}  // namespace velkaro

#pragma once
#include <optional>
#include <string>

#include "midi/PlatformMidi.h"

class QCoreApplication;

namespace velkaro {

class Instrument;
class TForm1;
class UnsavedNotes;

// Start-up checks and settings made around the application object.

// The message to print when the window system Qt will use needs a display
// and none is set, or nothing when the program can start. Arguments are the
// values of QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY (nullptr when unset).
std::optional<std::string> MissingDisplayMessage(const char* platform, const char* display,
                                                 const char* waylandDisplay);

// The line said on standard error when the machine's MIDI module did not
// load ("velkaro: ..."; the window then warns that no device opens).
std::string MidiModuleFailureLine(const MidiModuleFailure& failure);

// Russian for Qt's own texts (the buttons of message boxes and file dialogs)
// and the default locale. False when Qt's Russian translation is not
// installed; the program then runs with Qt's English texts.
bool InstallRussianTranslation(QCoreApplication& app);

// Sets the window and the instrument going, in this order: the window is
// given the instrument; the device menu is built and the default device
// opened (when none opens, the window warns and the application is asked to
// end once its event loop runs, and start-up goes on); the devices' items
// are filled in and shown, now if the system's list of devices is at hand,
// else once the window has been seen; the key map is built for the current
// octave; then the window's creation handler runs.
void StartInstrument(TForm1& form, Instrument& instrument, UnsavedNotes* unsaved);

}  // namespace velkaro

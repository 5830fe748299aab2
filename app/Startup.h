#pragma once
#include <optional>
#include <string>

class QCoreApplication;

namespace velkaro {

// Start-up checks and settings made around the application object.

// The message to print when the window system Qt will use needs a display
// and none is set, or nothing when the program can start. Arguments are the
// values of QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY (nullptr when unset).
std::optional<std::string> MissingDisplayMessage(const char* platform, const char* display,
                                                 const char* waylandDisplay);

// Russian for Qt's own texts (the buttons of message boxes and file dialogs)
// and the default locale. False when Qt's Russian translation is not
// installed; the program then runs with Qt's English texts.
bool InstallRussianTranslation(QCoreApplication& app);

}  // namespace velkaro

#pragma once
#include <memory>

#include "performance/KeyStateSource.h"

class QObject;

namespace velkaro {

// The best key-state source for this session (see KeySourceChoice.h): on
// X11 the whole desktop's keyboard by physical key position (XInput2 raw
// events, or XQueryKeymap polling where XInput2 is missing); on Wayland, and
// for an X11 client of a Wayland compositor, the kernel's keyboards where
// the user may read them; elsewhere the application's own key events, so
// the keyboard plays while a window of the program has the focus. On
// Windows the whole desktop's keyboard through GetAsyncKeyState.
// `needsInputGroup`, when given, is set to whether the keyboard plays only
// while the program is in front for want of access to the kernel's
// keyboards. Must be created on the GUI thread after the QApplication.
std::unique_ptr<KeyStateSource> CreateDesktopKeySource(bool* needsInputGroup = nullptr);

}  // namespace velkaro

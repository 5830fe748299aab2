#pragma once
#include <memory>

#include "performance/KeyStateSource.h"

class QObject;

namespace velkaro {

// The best key-state source for this session: on X11 the whole desktop's
// keyboard by physical key position (XInput2 raw events, or XQueryKeymap
// polling where XInput2 is missing); elsewhere the application's own key
// events, so the keyboard plays while a window of the program has the focus.
// On Windows the whole desktop's keyboard through GetAsyncKeyState.
// Must be created on the GUI thread after the QApplication.
std::unique_ptr<KeyStateSource> CreateDesktopKeySource();

}  // namespace velkaro

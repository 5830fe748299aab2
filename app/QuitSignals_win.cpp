#include "app/QuitSignals.h"

namespace velkaro {

// Windows ends a GUI program with window messages (WM_CLOSE, WM_ENDSESSION),
// which reach the main window's close like any other.
void QuitOnSignals(QObject*, std::function<void()>) {}

}  // namespace velkaro

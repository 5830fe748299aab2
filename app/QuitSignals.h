#pragma once
#include <functional>

class QObject;

namespace velkaro {

// Turns the system's polite requests to end (SIGTERM, SIGHUP, SIGINT on
// POSIX) into `quit`, run on the GUI thread like any other handler, so the
// program ends the way its exit command does and keeps what must be kept.
// Once only; `context` owns the watcher.
void QuitOnSignals(QObject* context, std::function<void()> quit);

}  // namespace velkaro

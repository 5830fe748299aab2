#pragma once
// Runs the Qt event loop as the program does, sleeping between turns (the
// keyboard loop makes its passes when the event loop is about to sleep),
// until `done` holds; false after ten seconds.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace velkaro::testing {

inline bool SpinUntil(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.hasExpired(10000)) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace velkaro::testing

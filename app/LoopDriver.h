#pragma once
#include <QApplication>
#include <QObject>

#include "core/Clock.h"
#include "core/RunSignal.h"
#include "performance/PollingLoop.h"

namespace velkaro {

// The application object: every event is dispatched inside a guard, so an
// exception that escapes a handler is shown by the error report and never
// unwinds through Qt. It also counts how deeply events are nested, which
// tells the loop driver whether the top-level event loop is the one running.
class VelkaroApplication : public QApplication {
public:
    VelkaroApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    int dispatchDepth() const { return depth_; }

private:
    int depth_ = 0;
};

// Runs the keyboard loop on Qt's event loop: once the window is activated, a
// pass runs each time the top-level event loop has dispatched what is
// pending and is about to sleep. Inside handlers (waits of playback, modal
// dialogs) no pass runs. Nothing spins: an idle instrument sleeps until a
// key changes or a message arrives.
class LoopDriver : public QObject {
    Q_OBJECT
public:
    LoopDriver(const RunSignal& run, PollingLoop& loop, KeyStateSource& source,
               QObject* parent = nullptr);
    // FormActivate: the no-device test, then the loop runs until the run signal
    // stops. A second activation while it runs does nothing more.
    void Activate();
    bool active() const { return active_; }
    // Runs a pass now if the loop may run one (used by the tests).
    void RunPassIfIdle();

private:
    void onAboutToBlock();

    const RunSignal& run_;
    PollingLoop& loop_;
    bool active_ = false;
    bool inPass_ = false;
};

// Window messages for the waits, from Qt's event loop. Sleeping uses a
// precise timer so a wait ends within a millisecond of its deadline.
class QtEventPump final : public EventPump {
public:
    explicit QtEventPump(Clock& clock) : clock_(clock) {}
    void ProcessPending() override;
    void SleepUntil(int64_t deadlineNs) override;

private:
    Clock& clock_;
};

}  // namespace velkaro

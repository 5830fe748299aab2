#include "app/LoopDriver.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "app/ErrorReport.h"

namespace velkaro {

VelkaroApplication::VelkaroApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelkaroApplication::notify(QObject* receiver, QEvent* event) {
    struct Depth {
        int& d;
        explicit Depth(int& v) : d(v) { ++d; }
        ~Depth() { --d; }
    } depth(depth_);
    bool result = false;
    RunHandler([&] { result = QApplication::notify(receiver, event); });
    return result;
}

LoopDriver::LoopDriver(const RunSignal& run, PollingLoop& loop, KeyStateSource& source,
                       QObject* parent)
    : QObject(parent), run_(run), loop_(loop) {
    source.SetChangeCallback([this] { RunPassIfIdle(); });
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &LoopDriver::onAboutToBlock);
}

void LoopDriver::Activate() {
    if (active_) return;  // one loop polls at a time
    if (!loop_.Start()) return;
    active_ = true;
    RunPassIfIdle();
}

void LoopDriver::onAboutToBlock() { RunPassIfIdle(); }

void LoopDriver::RunPassIfIdle() {
    if (!run_.Running()) active_ = false;
    if (!active_ || inPass_) return;
    // Only the top-level event loop runs passes: inside a handler (a wait of
    // playback, a modal dialog) the keyboard is not polled.
    auto* app = dynamic_cast<VelkaroApplication*>(QCoreApplication::instance());
    if (app && app->dispatchDepth() > 0) {
        loop_.NoteOwnUi();
        return;
    }
    inPass_ = true;
    RunHandler([this] { loop_.Pass(); });
    inPass_ = false;
    if (!run_.Running()) active_ = false;
}

void QtEventPump::ProcessPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventPump::SleepUntil(int64_t deadlineNs) {
    const int64_t remainingNs = deadlineNs - clock_.NowNs();
    if (remainingNs <= 0) return;
    // A precise timer wakes the wait at its deadline; any other message
    // wakes it earlier and is dispatched here.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds((remainingNs + 999999) / 1000000));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace velkaro

#pragma once
#include <memory>

#include <QMetaObject>

#include "performance/KeyStateSource.h"
#include "performance/PhysicalKeys.h"

struct _XDisplay;
class QSocketNotifier;
class QTimer;

namespace velkaro {

// The keyboard of the whole X desktop, whatever window has the focus, read
// by physical key position on a connection of its own.
//
// With XInput 2.1 or later it listens to the raw key events of the master
// keyboards on the root window: they come whichever client has the focus or
// a grab, and nothing runs while no key moves. The connection's socket wakes
// the event loop; Xlib's queue is also drained before the loop sleeps and at
// every Refresh, since events read in along with some other reply leave the
// socket quiet. Without XInput2 the keymap is polled every millisecond.
//
// Needs a QCoreApplication; lives on its thread.
class X11KeySource final : public KeyStateSource {
public:
    enum class Mode {
        Auto,       // raw events where the server has XInput 2.1, else polling
        RawEvents,  // raw events only: Open fails without XInput 2.1
        Polling,    // XQueryKeymap every millisecond
    };

    // Connects to the display `displayName` (nullptr: $DISPLAY). Returns
    // nullptr when there is no such display (or, in RawEvents mode, no
    // XInput 2.1 on it).
    static std::unique_ptr<X11KeySource> Open(const char* displayName, Mode mode = Mode::Auto);
    ~X11KeySource() override;

    X11KeySource(const X11KeySource&) = delete;
    X11KeySource& operator=(const X11KeySource&) = delete;

    bool Query(int vk) override;
    void Refresh() override;
    void Settle() override;

    // True while `vk` is down, as far as the events read so far tell.
    bool IsDown(int vk) const { return latch_.IsDown(vk); }
    bool usesRawEvents() const { return xiOpcode_ >= 0; }

private:
    explicit X11KeySource(_XDisplay* display);
    bool StartRawEvents();
    void StartPolling();
    // Reads every event that has arrived; returns true when a key changed.
    bool Drain();
    bool PollKeymap();
    void DrainAndNotify();

    _XDisplay* display_;
    int xiOpcode_ = -1;
    KeyLatch latch_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> pollTimer_;
    QMetaObject::Connection aboutToBlock_;
};

}  // namespace velkaro

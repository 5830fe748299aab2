#include "performance/X11KeySource.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace velkaro {

std::unique_ptr<X11KeySource> X11KeySource::Open(const char* displayName, Mode mode) {
    Display* display = XOpenDisplay(displayName);
    if (!display) return nullptr;
    std::unique_ptr<X11KeySource> source(new X11KeySource(display));
    if (mode != Mode::Polling && source->StartRawEvents()) return source;
    if (mode == Mode::RawEvents) return nullptr;
    source->StartPolling();
    return source;
}

X11KeySource::X11KeySource(_XDisplay* display) : display_(display) {}

X11KeySource::~X11KeySource() {
    QObject::disconnect(aboutToBlock_);
    notifier_.reset();
    pollTimer_.reset();
    XCloseDisplay(display_);
}

bool X11KeySource::StartRawEvents() {
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (!XQueryExtension(display_, "XInputExtension", &opcode, &firstEvent, &firstError))
        return false;
    // 2.1 is the version from which raw events keep coming while another
    // client grabs the keyboard; the server answers with the version it
    // speaks to us, at most the one asked for.
    int major = 2, minor = 2;
    if (XIQueryVersion(display_, &major, &minor) != Success) return false;
    if (major < 2 || (major == 2 && minor < 1)) return false;

    // The master keyboards only: with every device each key would come
    // twice, once from its slave keyboard and once from the master.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    if (XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1) != Success) return false;
    xiOpcode_ = opcode;

    // The keys already down; events queued from here on only repeat or
    // follow this state.
    PollKeymap();

    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { DrainAndNotify(); });
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        aboutToBlock_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                         notifier_.get(), [this] { DrainAndNotify(); });
    }
    return true;
}

void X11KeySource::StartPolling() {
    PollKeymap();
    pollTimer_ = std::make_unique<QTimer>();
    pollTimer_->setTimerType(Qt::PreciseTimer);
    pollTimer_->setInterval(1);
    QObject::connect(pollTimer_.get(), &QTimer::timeout, pollTimer_.get(), [this] {
        if (PollKeymap()) NotifyChange();
    });
    pollTimer_->start();
}

bool X11KeySource::PollKeymap() {
    char keys[32];
    XQueryKeymap(display_, keys);
    KeymapBits bits;
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(keys[i]);
    return latch_.ApplyKeymap(bits);
}

bool X11KeySource::Drain() {
    bool changed = false;
    // XPending reads whatever the socket holds without blocking.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != xiOpcode_) continue;
        if (!XGetEventData(display_, &cookie)) continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
        if (cookie.evtype == XI_RawKeyPress)
            changed |= latch_.Press(raw->detail, VkFromKeycode(raw->detail));
        else if (cookie.evtype == XI_RawKeyRelease)
            changed |= latch_.Release(raw->detail);
        XFreeEventData(display_, &cookie);
    }
    return changed;
}

void X11KeySource::DrainAndNotify() {
    if (Drain()) NotifyChange();
}

void X11KeySource::Refresh() {
    if (usesRawEvents()) Drain();
}

void X11KeySource::Settle() {
    if (usesRawEvents()) {
        // A key event that reached one of our windows was also sent to this
        // connection, possibly not yet read: the round trip brings it in.
        XSync(display_, False);
        Drain();
    } else {
        PollKeymap();
    }
    latch_.DropLatches();
}

bool X11KeySource::Query(int vk) { return latch_.Query(vk); }

}  // namespace velkaro

#include "performance/DesktopKeySource.h"

#ifdef _WIN32

#include <windows.h>

namespace velkaro {

namespace {

// Windows keeps the desktop-wide state, latch included, itself.
class AsyncKeySource final : public KeyStateSource {
public:
    bool Query(int vk) override { return GetAsyncKeyState(vk) != 0; }
    // The latch is reset by reading it.
    void Settle() override {
        for (int vk = 0; vk < 256; ++vk) GetAsyncKeyState(vk);
    }
};

}  // namespace

std::unique_ptr<KeyStateSource> CreateDesktopKeySource() {
    return std::make_unique<AsyncKeySource>();
}

}  // namespace velkaro

#else  // !_WIN32

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include "performance/WindowKeySource.h"

#ifdef VELKARO_HAVE_X11
#include "performance/X11KeySource.h"

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#endif

#include <X11/Xlib.h>
#endif

namespace velkaro {

namespace {

#ifdef VELKARO_HAVE_X11
// The display the application itself is connected to ("-display" may have
// named another than $DISPLAY); empty when it cannot tell.
QByteArray ApplicationDisplayName() {
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) return QByteArray(XDisplayString(display));
    }
#endif
    return {};
}
#endif

}  // namespace

std::unique_ptr<KeyStateSource> CreateDesktopKeySource() {
    const QString platform = QGuiApplication::platformName();
#ifdef VELKARO_HAVE_X11
    if (platform == QLatin1String("xcb")) {
        const QByteArray name = ApplicationDisplayName();
        if (auto source = X11KeySource::Open(name.isEmpty() ? nullptr : name.constData()))
            return source;
    }
#endif
    // On xcb and Wayland the native scan code of a key event is its X keycode.
    const bool scanCodesAreKeycodes =
        platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
    return std::make_unique<WindowKeySource>(scanCodesAreKeycodes);
}

}  // namespace velkaro

#endif  // _WIN32

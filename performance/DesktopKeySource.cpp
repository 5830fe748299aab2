#include "performance/DesktopKeySource.h"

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

std::unique_ptr<KeyStateSource> CreateDesktopKeySource(bool* needsInputGroup) {
    if (needsInputGroup) *needsInputGroup = false;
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

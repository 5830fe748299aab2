#include "performance/DesktopKeySource.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include "performance/EvdevKeySource.h"
#include "performance/KeySourceChoice.h"
#include "performance/WindowKeySource.h"
#include "performance/X11KeySource.h"

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#endif

#include <X11/Xlib.h>

namespace velkaro {

namespace {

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

KernelKeyboards KernelKeyboardsOf(EvdevAccess access) {
    switch (access) {
    case EvdevAccess::Readable:
        return KernelKeyboards::Readable;
    case EvdevAccess::Denied:
        return KernelKeyboards::Denied;
    case EvdevAccess::NoKeyboards:
        break;
    }
    return KernelKeyboards::Absent;
}

}  // namespace

std::unique_ptr<KeyStateSource> CreateDesktopKeySource(bool* needsInputGroup) {
    const QString platform = QGuiApplication::platformName();
    const WindowSession session =
        SessionOf(platform.toStdString(), qEnvironmentVariableIsSet("WAYLAND_DISPLAY"),
                  qgetenv("XDG_SESSION_TYPE").toStdString());
    // The kernel's keyboards are opened only where they may be used.
    std::unique_ptr<EvdevKeySource> kernel;
    EvdevAccess access = EvdevAccess::NoKeyboards;
    if (session == WindowSession::XWayland || session == WindowSession::Wayland)
        kernel = EvdevKeySource::Open({}, &access);
    const KeySourcePlan plan = ChooseKeySource(session, KernelKeyboardsOf(access));
    if (needsInputGroup) *needsInputGroup = plan.needsInputGroup;

    switch (plan.kind) {
    case KeySourceKind::X11Desktop: {
        const QByteArray name = ApplicationDisplayName();
        if (auto source = X11KeySource::Open(name.isEmpty() ? nullptr : name.constData()))
            return source;
        break;
    }
    case KeySourceKind::KernelDevices:
        if (kernel) return kernel;
        break;
    case KeySourceKind::WindowEvents:
        break;
    }
    // On xcb and Wayland the native scan code of a key event is its X keycode.
    const bool scanCodesAreKeycodes =
        platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
    return std::make_unique<WindowKeySource>(scanCodesAreKeycodes);
}

}  // namespace velkaro

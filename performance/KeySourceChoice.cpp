#include "performance/KeySourceChoice.h"

namespace velkaro {

WindowSession SessionOf(std::string_view platform, bool waylandDisplay,
                        std::string_view sessionType) {
    if (platform.starts_with("wayland")) return WindowSession::Wayland;
    if (platform == "xcb") {
        // XWayland sets DISPLAY for its clients, and the session keeps its
        // WAYLAND_DISPLAY and XDG_SESSION_TYPE: either marks the compositor.
        return waylandDisplay || sessionType == "wayland" ? WindowSession::XWayland
                                                          : WindowSession::X11;
    }
    return WindowSession::Other;
}

KeySourcePlan ChooseKeySource(WindowSession session, KernelKeyboards keyboards) {
    switch (session) {
    case WindowSession::X11:
        return {KeySourceKind::X11Desktop, false};
    case WindowSession::XWayland:
    case WindowSession::Wayland:
        if (keyboards == KernelKeyboards::Readable) return {KeySourceKind::KernelDevices, false};
        // With no keyboard visible at all (a sandbox, say) the group is
        // still the usual way in.
        return {KeySourceKind::WindowEvents, true};
    case WindowSession::Other:
        break;
    }
    return {KeySourceKind::WindowEvents, false};
}

}  // namespace velkaro

#include "performance/KeySourceChoice.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velkaro {
namespace {

constexpr auto X11 = KeySourceKind::X11Desktop;
constexpr auto Kernel = KeySourceKind::KernelDevices;
constexpr auto Window = KeySourceKind::WindowEvents;

struct Case {
    std::string_view platform;
    bool waylandDisplay;
    std::string_view sessionType;
    KernelKeyboards keyboards;
    WindowSession session;
    KeySourcePlan plan;
};

// The session and the kernel's keyboards decide the source at start; the
// hint about the `input` group shows exactly where the keyboard could play
// behind other windows and does not.
constexpr Case kCases[] = {
    // An X server of its own: XInput2, whatever the devices allow.
    {"xcb", false, "", KernelKeyboards::Denied, WindowSession::X11, {X11, false}},
    {"xcb", false, "x11", KernelKeyboards::Readable, WindowSession::X11, {X11, false}},
    {"xcb", false, "tty", KernelKeyboards::Absent, WindowSession::X11, {X11, false}},
    // Through XWayland, told by WAYLAND_DISPLAY or the session type.
    {"xcb", true, "", KernelKeyboards::Readable, WindowSession::XWayland, {Kernel, false}},
    {"xcb", true, "wayland", KernelKeyboards::Denied, WindowSession::XWayland, {Window, true}},
    {"xcb", false, "wayland", KernelKeyboards::Absent, WindowSession::XWayland, {Window, true}},
    // A native Wayland client, whichever of Qt's Wayland platforms.
    {"wayland", true, "wayland", KernelKeyboards::Readable, WindowSession::Wayland, {Kernel, false}},
    {"wayland-egl", true, "", KernelKeyboards::Denied, WindowSession::Wayland, {Window, true}},
    {"wayland", true, "", KernelKeyboards::Absent, WindowSession::Wayland, {Window, true}},
    // No shared desktop: the window's own keys, nothing to hint at.
    {"offscreen", false, "", KernelKeyboards::Readable, WindowSession::Other, {Window, false}},
    {"offscreen", true, "wayland", KernelKeyboards::Denied, WindowSession::Other, {Window, false}},
    {"minimal", false, "", KernelKeyboards::Absent, WindowSession::Other, {Window, false}},
};

TEST(KeySourceChoice, FollowsTheSessionAndTheDevices) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message()
                     << "platform " << c.platform << ", WAYLAND_DISPLAY " << c.waylandDisplay
                     << ", XDG_SESSION_TYPE '" << c.sessionType << "', keyboards "
                     << static_cast<int>(c.keyboards));
        const WindowSession session = SessionOf(c.platform, c.waylandDisplay, c.sessionType);
        EXPECT_EQ(session, c.session);
        const KeySourcePlan plan = ChooseKeySource(session, c.keyboards);
        EXPECT_EQ(plan.kind, c.plan.kind);
        EXPECT_EQ(plan.needsInputGroup, c.plan.needsInputGroup);
    }
}

}  // namespace
}  // namespace velkaro

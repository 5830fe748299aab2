#pragma once
#include <string_view>

namespace velkaro {

// Where the desktop-wide key state comes from, decided once at start.
//
// On an X11 session the X server tells every client about every key
// (XInput2 raw events). On a Wayland session the compositor tells a client
// only about keys typed into its own windows, and an X11 client running
// through XWayland is no better off, so the only way to hear the keyboard
// behind other windows is the kernel's input devices, which a user may read
// through the `input` group. Without them the program plays while its own
// window has the focus, and says why it cannot do more.

enum class WindowSession {
    X11,       // an X server of its own
    XWayland,  // an X11 client of a Wayland compositor
    Wayland,   // a native Wayland client
    Other,     // no desktop to share: offscreen, framebuffer, VNC...
};

// How the kernel's keyboards (/dev/input/event*) can be read.
enum class KernelKeyboards {
    Readable,  // at least one keyboard can be read
    Denied,    // keyboards exist, none can be read (no `input` group)
    Absent,    // no keyboard device is visible at all
};

enum class KeySourceKind {
    X11Desktop,     // XInput2 raw events of the X server
    KernelDevices,  // the kernel's keyboards, whatever has the focus
    WindowEvents,   // the program's own key events, while it has the focus
};

struct KeySourcePlan {
    KeySourceKind kind;
    // The keyboard plays only while the program is in front, and access to
    // the kernel's keyboards (the `input` group) would change that.
    bool needsInputGroup;

    friend bool operator==(const KeySourcePlan&, const KeySourcePlan&) = default;
};

// The session as the Qt platform `platform` ("xcb", "wayland",
// "wayland-egl", "offscreen"...) runs in it; `waylandDisplay` tells whether
// WAYLAND_DISPLAY is set and `sessionType` is XDG_SESSION_TYPE (empty when
// unset).
WindowSession SessionOf(std::string_view platform, bool waylandDisplay,
                        std::string_view sessionType);

// The source for `session` with the kernel's keyboards as `keyboards` allow.
KeySourcePlan ChooseKeySource(WindowSession session, KernelKeyboards keyboards);

}  // namespace velkaro

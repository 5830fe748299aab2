#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "performance/EvdevDevices.h"
#include "performance/KeyStateSource.h"

class QObject;

namespace velkaro {

// How the keyboards of the kernel can be read.
enum class EvdevAccess {
    Readable,     // at least one keyboard can be read
    Denied,       // keyboards exist, but none may be read (EACCES, EPERM)
    NoKeyboards,  // no keyboard, or none that could be opened for another reason
};

// Where the kernel's input devices are: the nodes and their sysfs entries.
struct EvdevPaths {
    QString devDir = QStringLiteral("/dev/input");
    QString sysDir = QStringLiteral("/sys/class/input");
};

// The PC keyboard of the whole session, read from the kernel's input
// devices (/dev/input/event*) by physical key position: where no window
// system tells a client about other programs' keys (Wayland), the devices
// still do, to a user allowed to read them (the "input" group, or an ACL).
//
// Every keyboard among the nodes is read (told from mice, buttons and
// switches by the capabilities sysfs reports); a key is down while any of
// them holds it. One socket notifier per device and one on the node folder
// (inotify) wake the event loop: nothing runs while no key moves and no
// device comes or goes. The source never grabs a device (others still get
// every key) and never asks for privileges.
//
// It sees whatever the user types anywhere, so it keeps only the keys the
// keyboard loop acts on (the note keys, Shift, Delete, Esc): every other
// event is dropped as it is read, the read buffers are wiped, and nothing is
// logged.
//
// Failures:
// - a node that cannot be opened (no permission, not a device) is skipped;
//   it is tried again when its attributes change, as when udev gives it its
//   group or ACL just after creating it;
// - a device whose read fails or ends (ENODEV when unplugged), or whose node
//   is removed, is closed and every key it held goes up;
// - after SYN_DROPPED (the kernel's buffer overflowed) the device's events
//   up to the next SYN_REPORT are dropped and its state is read from the
//   kernel; when that read fails its keys count as up;
// - without inotify, devices plugged in later are not seen (those found at
//   the start are still read).
//
// Needs a QCoreApplication; lives on its thread.
class EvdevKeySource final : public KeyStateSource {
public:
    // Fills `down` with the keys of the device open at `fd` that are down
    // (EVIOCGKEY); false when it cannot be read.
    using KeyStateReader = std::function<bool(int fd, EvdevKeyBits& down)>;
    static bool ReadKernelKeyState(int fd, EvdevKeyBits& down);

    // Whether a keyboard can be read, without keeping anything open.
    static EvdevAccess Probe(const EvdevPaths& paths = {});
    // Opens every readable keyboard and follows devices coming and going.
    // nullptr unless the outcome, stored in `access` when given, is
    // Readable. `readKeys` reads a device's state when it is opened and
    // after SYN_DROPPED (empty: ReadKernelKeyState).
    static std::unique_ptr<EvdevKeySource> Open(const EvdevPaths& paths = {},
                                                EvdevAccess* access = nullptr,
                                                KeyStateReader readKeys = {});
    ~EvdevKeySource() override;

    EvdevKeySource(const EvdevKeySource&) = delete;
    EvdevKeySource& operator=(const EvdevKeySource&) = delete;

    bool Query(int vk) override;
    // Reads every event the devices hold.
    void Refresh() override;
    void Settle() override;

    // True while `vk` is down, as far as the events read so far tell.
    bool IsDown(int vk) const { return keys_.latch().IsDown(vk); }
    // The keyboards being read now.
    int deviceCount() const;

private:
    struct Device;

    EvdevKeySource(const EvdevPaths& paths, KeyStateReader readKeys);
    EvdevAccess OpenKeyboards();
    void WatchNodes();
    // Opens node `name` when it is a readable keyboard not open yet.
    // Returns true when a virtual key changed (a key already held).
    bool TryAdd(const QString& name, int* openError = nullptr);
    bool Close(const QString& name);
    bool CloseAt(size_t index);
    // Reads what device `index` holds; closes it when it is gone. Returns
    // true when a virtual key changed.
    bool ReadDevice(size_t index);
    bool ResyncDevice(const Device& device);
    // Device nodes that were replaced or removed unseen are closed, and new
    // ones opened (after inotify lost events).
    bool Rescan();
    void ReadNodeChanges();
    bool Drain();

    EvdevPaths paths_;
    KeyStateReader readKeys_;
    EvdevKeyboards keys_;
    std::vector<Device> devices_;
    int nextDeviceId_ = 0;
    int inotifyFd_ = -1;
    // Parent of the socket notifiers: a notifier whose device goes away
    // while it is signalling is deleted later, or with this at the end.
    std::unique_ptr<QObject> notifiers_;
};

}  // namespace velkaro

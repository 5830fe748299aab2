#include "performance/EvdevKeySource.h"

#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkaro {

struct EvdevKeySource::Device {
    QString name;
    int id;
    int fd;
    // The node it was opened from, to tell a replaced node from it.
    dev_t dev;
    ino_t ino;
    QSocketNotifier* notifier;  // owned by notifiers_
};

namespace {

// What the user typed passes through read buffers; they are cleared before
// their memory is left to anything else.
struct WipeOnExit {
    void* data;
    size_t size;
    ~WipeOnExit() { explicit_bzero(data, size); }
};

QString NodePath(const EvdevPaths& paths, const QString& name) {
    return paths.devDir + QLatin1Char('/') + name;
}

QStringList EventNodes(const QString& devDir) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(devDir).constData());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (IsEventNodeName(name)) names.append(name);
    }
    ::closedir(dir);
    return names;
}

// Read only: the source only listens. Non-blocking: a pass reads what has
// come and must never wait on the GUI thread for more.
int OpenNode(const QString& path, int& error) {
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    error = fd < 0 ? errno : 0;
    return fd;
}

bool IsDenied(int error) { return error == EACCES || error == EPERM; }

}  // namespace

bool EvdevKeySource::ReadKernelKeyState(int fd, EvdevKeyBits& down) {
    uint8_t bits[kEvdevKeyCodes / 8] = {};
    WipeOnExit wipe{bits, sizeof bits};
    if (::ioctl(fd, EVIOCGKEY(sizeof bits), bits) < 0) return false;
    down.reset();
    for (int code = 0; code < kEvdevKeyCodes; ++code)
        if ((bits[code / 8] >> (code % 8)) & 1) down.set(static_cast<size_t>(code));
    return true;
}

EvdevAccess EvdevKeySource::Probe(const EvdevPaths& paths) {
    bool denied = false;
    for (const QString& name : EventNodes(paths.devDir)) {
        if (!ReadsAsKeyboard(paths.sysDir, name)) continue;
        int error = 0;
        const int fd = OpenNode(NodePath(paths, name), error);
        if (fd >= 0) {
            ::close(fd);
            return EvdevAccess::Readable;
        }
        denied |= IsDenied(error);
    }
    return denied ? EvdevAccess::Denied : EvdevAccess::NoKeyboards;
}

std::unique_ptr<EvdevKeySource> EvdevKeySource::Open(const EvdevPaths& paths, EvdevAccess* access,
                                                     KeyStateReader readKeys) {
    std::unique_ptr<EvdevKeySource> source(new EvdevKeySource(paths, std::move(readKeys)));
    // Watched before the folder is read, so a keyboard plugged in meanwhile
    // is not missed.
    source->WatchNodes();
    const EvdevAccess outcome = source->OpenKeyboards();
    if (access) *access = outcome;
    if (outcome != EvdevAccess::Readable) return nullptr;
    return source;
}

EvdevKeySource::EvdevKeySource(const EvdevPaths& paths, KeyStateReader readKeys)
    : paths_(paths),
      readKeys_(readKeys ? std::move(readKeys) : KeyStateReader(&ReadKernelKeyState)),
      notifiers_(std::make_unique<QObject>()) {}

EvdevKeySource::~EvdevKeySource() {
    // The notifiers go before the descriptors they watch are closed.
    notifiers_.reset();
    for (const Device& device : devices_) ::close(device.fd);
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
}

int EvdevKeySource::deviceCount() const { return static_cast<int>(devices_.size()); }

EvdevAccess EvdevKeySource::OpenKeyboards() {
    bool denied = false;
    for (const QString& name : EventNodes(paths_.devDir)) {
        int error = 0;
        TryAdd(name, &error);
        denied |= IsDenied(error);
    }
    if (!devices_.empty()) return EvdevAccess::Readable;
    return denied ? EvdevAccess::Denied : EvdevAccess::NoKeyboards;
}

void EvdevKeySource::WatchNodes() {
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) return;
    // IN_ATTRIB: udev creates a node first and gives it its group and ACL
    // just after, so a node unreadable at its creation may become readable.
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
    if (::inotify_add_watch(inotifyFd_, QFile::encodeName(paths_.devDir).constData(), mask) < 0) {
        ::close(inotifyFd_);
        inotifyFd_ = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(inotifyFd_, QSocketNotifier::Read, notifiers_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { ReadNodeChanges(); });
}

bool EvdevKeySource::TryAdd(const QString& name, int* openError) {
    for (const Device& device : devices_)
        if (device.name == name) return false;
    if (!ReadsAsKeyboard(paths_.sysDir, name)) return false;
    int error = 0;
    const int fd = OpenNode(NodePath(paths_, name), error);
    if (fd < 0) {
        if (openError) *openError = error;
        return false;
    }
    struct stat node = {};
    if (::fstat(fd, &node) != 0) {
        ::close(fd);
        return false;
    }
    const int id = nextDeviceId_++;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, notifiers_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, id] {
        for (size_t i = 0; i < devices_.size(); ++i) {
            if (devices_[i].id != id) continue;
            if (ReadDevice(i)) NotifyChange();
            return;
        }
    });
    devices_.push_back(Device{name, id, fd, node.st_dev, node.st_ino, notifier});
    keys_.Add(id);
    // Keys already held when it is opened count as pressed now.
    return ResyncDevice(devices_.back());
}

bool EvdevKeySource::Close(const QString& name) {
    for (size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].name == name) return CloseAt(i);
    return false;
}

bool EvdevKeySource::CloseAt(size_t index) {
    const Device& device = devices_[index];
    // This may run inside the notifier's own signal: it goes at the next
    // turn of the event loop, disabled until then.
    device.notifier->setEnabled(false);
    device.notifier->deleteLater();
    ::close(device.fd);
    const bool changed = keys_.Remove(device.id);
    devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(index));
    return changed;
}

bool EvdevKeySource::ReadDevice(size_t index) {
    input_event events[64];
    WipeOnExit wipe{events, sizeof events};
    const int fd = devices_[index].fd;
    const int id = devices_[index].id;
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(fd, events, sizeof events);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return changed;
        if (n <= 0) {
            // ENODEV once unplugged; the end of the data from anything else.
            changed |= CloseAt(index);
            return changed;
        }
        // The kernel hands out whole records only; a fragment from another
        // kind of node is dropped.
        const size_t count = static_cast<size_t>(n) / sizeof(input_event);
        for (size_t i = 0; i < count; ++i) {
            const input_event& e = events[i];
            const EvdevKeyboards::Step step = keys_.Apply(id, e.type, e.code, e.value);
            changed |= step.changed;
            if (step.resync) changed |= ResyncDevice(devices_[index]);
        }
    }
}

bool EvdevKeySource::ResyncDevice(const Device& device) {
    EvdevKeyBits down;
    const bool known = readKeys_(device.fd, down);
    const bool changed = keys_.Resync(device.id, known ? &down : nullptr);
    down.reset();
    return changed;
}

bool EvdevKeySource::Rescan() {
    bool changed = false;
    for (size_t i = 0; i < devices_.size();) {
        const Device& device = devices_[i];
        struct stat node = {};
        const QByteArray path = QFile::encodeName(NodePath(paths_, device.name));
        const bool same = ::stat(path.constData(), &node) == 0 && node.st_dev == device.dev &&
                          node.st_ino == device.ino;
        if (!same)
            changed |= CloseAt(i);
        else
            ++i;
    }
    for (const QString& name : EventNodes(paths_.devDir)) changed |= TryAdd(name);
    return changed;
}

void EvdevKeySource::ReadNodeChanges() {
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    bool lost = false;
    for (;;) {
        const ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) lost = true;
            if (event->len == 0) continue;
            const QString name = QFile::decodeName(event->name);
            if (!IsEventNodeName(name)) continue;
            // A node created under the name of one still open replaced it
            // without its removal being seen.
            if (event->mask & (IN_DELETE | IN_MOVED_FROM | IN_CREATE | IN_MOVED_TO))
                changed |= Close(name);
            if (event->mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB)) changed |= TryAdd(name);
        }
    }
    if (lost) changed |= Rescan();
    if (changed) NotifyChange();
}

bool EvdevKeySource::Drain() {
    bool changed = false;
    for (size_t i = 0; i < devices_.size();) {
        const size_t before = devices_.size();
        changed |= ReadDevice(i);
        if (devices_.size() == before) ++i;
    }
    return changed;
}

void EvdevKeySource::Refresh() { Drain(); }

void EvdevKeySource::Settle() {
    // The kernel hands every key event to all readers of the device at
    // once, so one that reached our window through the compositor is
    // already waiting here.
    Drain();
    keys_.latch().DropLatches();
}

bool EvdevKeySource::Query(int vk) { return keys_.latch().Query(vk); }

}  // namespace velkaro

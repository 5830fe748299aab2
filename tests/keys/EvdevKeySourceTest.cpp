// The kernel's keyboards, faked: a temporary folder stands for /dev/input
// (FIFOs as event nodes, carrying struct input_event records as a device
// does) beside one for /sys/class/input (the capability bitmaps).
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "performance/EvdevDevices.h"
#include "performance/EvdevKeySource.h"
#include "tests/support/Wait.h"

namespace velkaro {

void PrintTo(EvdevAccess access, std::ostream* os) {
    *os << (access == EvdevAccess::Readable ? "Readable"
            : access == EvdevAccess::Denied ? "Denied"
                                            : "NoKeyboards");
}

namespace {

using testing::SpinUntil;

constexpr int kVkQ = 81, kVkZ = 90, kVkX = 88, kVkC = 67, kVkV = 86, kVkShift = 16;

// Runs `turns` turns of the event loop, 5 ms each.
void RunEventLoop(int turns) {
    for (int i = 0; i < turns; ++i) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// ---------------------------------------------------------------------------
// Capability bitmaps

struct ParseCase {
    const char* name;
    const char* text;
    int wordBits;
    std::vector<int> set;
    std::vector<int> clear;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

const ParseCase kParseCases[] = {
    {"OneWord", "fffffffffffffffe", 64, {1, 63}, {0, 64}},
    {"MostSignificantWordFirst", "1 0", 64, {64}, {0, 1}},
    {"ThirtyTwoBitWords", "1 0", 32, {32}, {0, 64}},
    {"TrailingNewline", "8000000000000000 1\n", 64, {0, 127}, {64, 128}},
    {"WordWiderThanALong", "10000000000000000", 64, {}, {0, 64}},
    {"NotHexadecimal", "12 x4", 64, {}, {1, 4}},
    {"Empty", "", 64, {}, {0}},
};

class CapabilityParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CapabilityParse, BitsAreReadFromTheLastWordUp) {
    const CapabilityBits bits = CapabilityBits::Parse(GetParam().text, GetParam().wordBits);
    for (int bit : GetParam().set) EXPECT_TRUE(bits.Has(bit)) << bit;
    for (int bit : GetParam().clear) EXPECT_FALSE(bits.Has(bit)) << bit;
}

INSTANTIATE_TEST_SUITE_P(Sysfs, CapabilityParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DeviceCase {
    const char* name;
    const char* ev;
    const char* key;
    int wordBits;
    bool keyboard;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

// Bitmaps as sysfs shows them for common devices (64-bit kernel).
constexpr const char* kAtKeyboardKeys = "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe";
const DeviceCase kDeviceCases[] = {
    {"AtKeyboard", "120013", kAtKeyboardKeys, 64, true},
    {"AtKeyboardOnA32BitKernel", "120013",
     "4 2000000 3803078 f800d001 feffffdf ffefffff ffffffff fffffffe", 32, true},
    {"UsbMouse", "17", "1f0000 0 0 0 0", 64, false},
    {"PowerButton", "3", "10000000000000 0", 64, false},
    {"LidSwitch", "21", "0", 64, false},
    {"VideoBusBrightnessKeys", "3", "3e000b00000000 0 0 0", 64, false},
    {"KeysWithoutEvKey", "1", kAtKeyboardKeys, 64, false},
    {"WordsInTheWrongOrder", "120013", "fffffffffffffffe feffffdfffefffff 3803078f800d001 402000000", 64,
     false},
    {"Unreadable", "", "", 64, false},
};

class DeviceKind : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceKind, KeyboardsAreToldByTheirCapabilities) {
    const DeviceCase& c = GetParam();
    const CapabilityBits ev = CapabilityBits::Parse(c.ev, c.wordBits);
    EXPECT_EQ(IsKeyboard(ev, CapabilityBits::Parse(c.key, c.wordBits)), c.keyboard);
}

INSTANTIATE_TEST_SUITE_P(Sysfs, DeviceKind, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlayedCase {
    const char* key;
    int code;
    int vk;
};

void PrintTo(const PlayedCase& c, std::ostream* os) { *os << c.key; }

// The keys the loop acts on are read by evdev code; every other one is not.
const PlayedCase kPlayedCases[] = {
    {"Q", KEY_Q, 81},           {"Z", KEY_Z, 90},           {"2", KEY_2, 50},
    {"[", KEY_LEFTBRACE, 219},  {",", KEY_COMMA, 188},      {"/", KEY_SLASH, 191},
    {"-", KEY_MINUS, 189},      {"LeftShift", KEY_LEFTSHIFT, 16}, {"RightShift", KEY_RIGHTSHIFT, 16},
    {"Esc", KEY_ESC, 27},       {"Delete", KEY_DELETE, 46},
    {"A", KEY_A, 0},            {"1", KEY_1, 0},            {"Space", KEY_SPACE, 0},
    {"Enter", KEY_ENTER, 0},    {"]", KEY_RIGHTBRACE, 0},   {"F1", KEY_F1, 0},
    {"LeftCtrl", KEY_LEFTCTRL, 0}, {"MouseLeft", BTN_LEFT, 0}, {"KeyMax", KEY_MAX, 0},
};

class PlayedKeys : public ::testing::TestWithParam<PlayedCase> {};

TEST_P(PlayedKeys, OnlyTheKeysTheLoopActsOnAreRead) {
    EXPECT_EQ(PlayedVkOfEvdevKey(GetParam().code), GetParam().vk);
}

INSTANTIATE_TEST_SUITE_P(Evdev, PlayedKeys, ::testing::ValuesIn(kPlayedCases));

// ---------------------------------------------------------------------------
// The fake device folders

struct Ev {
    uint16_t type;
    uint16_t code;
    int32_t value;
};
Ev P(int code) { return {EV_KEY, static_cast<uint16_t>(code), 1}; }
Ev R(int code) { return {EV_KEY, static_cast<uint16_t>(code), 0}; }
Ev Rep(int code) { return {EV_KEY, static_cast<uint16_t>(code), 2}; }
constexpr Ev kSyn{EV_SYN, SYN_REPORT, 0};
constexpr Ev kDropped{EV_SYN, SYN_DROPPED, 0};

enum class Kind { Keyboard, Mouse, PowerButton, LidSwitch, Keypad, NoSysfsEntry };
enum class Node { Fifo, Socket };

// A bitmap in sysfs' own form, in words of this machine's long.
std::string Bitmap(const std::vector<int>& bits) {
    constexpr int w = CapabilityBits::kLongBits;
    int top = 0;
    for (int bit : bits) top = std::max(top, bit);
    std::vector<unsigned long long> words(static_cast<size_t>(top / w + 1));
    for (int bit : bits) words[static_cast<size_t>(bit / w)] |= 1ULL << (bit % w);
    std::string text;
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        char word[24];
        std::snprintf(word, sizeof word, "%llx", *it);
        text += (text.empty() ? "" : " ") + std::string(word);
    }
    return text + "\n";
}

// Esc to F12: the main block of a PC keyboard.
std::string KeyboardKeys() {
    std::vector<int> bits;
    for (int code = KEY_ESC; code <= KEY_F12; ++code) bits.push_back(code);
    return Bitmap(bits);
}

class FakeInput {
public:
    FakeInput() {
        EXPECT_TRUE(dir_.isValid());
        EXPECT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("dev")));
        EXPECT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("sys")));
    }
    ~FakeInput() {
        for (const auto& [name, fd] : writers_) ::close(fd);
        for (int fd : replaced_) ::close(fd);
    }

    EvdevPaths paths() const { return {dir_.path() + "/dev", dir_.path() + "/sys"}; }
    QString Path(const QString& name) const { return dir_.path() + "/dev/" + name; }

    // The device's sysfs entry first, then its node, as the kernel makes
    // them. A FIFO gets its writing end, which stands for the device.
    void Add(const QString& name, Kind kind = Kind::Keyboard, Node node = Node::Fifo) {
        Describe(name, kind);
        MakeNode(Path(name), node);
        if (node == Node::Fifo) Hold(name, Path(name));
    }

    // A keyboard moved in from elsewhere, with the mode `mode`: it is
    // unreadable from the moment it appears when `mode` says so.
    void MoveIn(const QString& name, mode_t mode) {
        Describe(name, Kind::Keyboard);
        const QString staged = dir_.path() + "/staged-" + name;
        MakeNode(staged, Node::Fifo);
        Hold(name, staged);
        ASSERT_EQ(::chmod(QFile::encodeName(staged).constData(), mode), 0);
        const QByteArray to = QFile::encodeName(Path(name));
        ASSERT_EQ(::rename(QFile::encodeName(staged).constData(), to.constData()), 0);
    }

    void Send(const QString& name, const std::vector<Ev>& events) {
        std::vector<input_event> records;
        for (const Ev& e : events) {
            input_event record = {};
            record.type = e.type;
            record.code = e.code;
            record.value = e.value;
            records.push_back(record);
        }
        const auto bytes = static_cast<ssize_t>(records.size() * sizeof(input_event));
        ASSERT_EQ(::write(writers_.at(name), records.data(), static_cast<size_t>(bytes)), bytes);
    }

    // Whether the records sent to `name` have all been read.
    bool Read(const QString& name) const {
        int pending = -1;
        return ::ioctl(writers_.at(name), FIONREAD, &pending) == 0 && pending == 0;
    }

    void CloseWriter(const QString& name) {
        ::close(writers_.at(name));
        writers_.erase(name);
    }
    void Remove(const QString& name) {
        ASSERT_EQ(::unlink(QFile::encodeName(Path(name)).constData()), 0);
    }
    void Chmod(const QString& name, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(Path(name)).constData(), mode), 0);
    }

private:
    void Describe(const QString& name, Kind kind) {
        if (kind == Kind::NoSysfsEntry) return;
        const QString caps = dir_.path() + "/sys/" + name + "/device/capabilities";
        ASSERT_TRUE(QDir().mkpath(caps));
        std::string ev, key;
        switch (kind) {
        case Kind::Keyboard:
            ev = Bitmap({EV_SYN, EV_KEY, EV_MSC, EV_LED, EV_REP});
            key = KeyboardKeys();
            break;
        case Kind::Mouse:
            ev = Bitmap({EV_SYN, EV_KEY, EV_REL, EV_MSC});
            key = Bitmap({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA});
            break;
        case Kind::PowerButton:
            ev = Bitmap({EV_SYN, EV_KEY});
            key = Bitmap({KEY_POWER});
            break;
        case Kind::LidSwitch:
            ev = Bitmap({EV_SYN, EV_SW});
            key = "0\n";
            break;
        case Kind::Keypad:
            ev = Bitmap({EV_SYN, EV_KEY, EV_REP});
            key = Bitmap({KEY_BACKSPACE, KEY_KPASTERISK, KEY_NUMLOCK, KEY_KP7, KEY_KP8, KEY_KP9,
                          KEY_KPMINUS, KEY_KP4, KEY_KP5, KEY_KP6, KEY_KPPLUS, KEY_KP1, KEY_KP2,
                          KEY_KP3, KEY_KP0, KEY_KPDOT, KEY_KPENTER, KEY_KPSLASH});
            break;
        case Kind::NoSysfsEntry:
            break;
        }
        Write(caps + "/ev", ev);
        Write(caps + "/key", key);
    }

    static void Write(const QString& path, const std::string& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }

    static void MakeNode(const QString& path, Node node) {
        const QByteArray native = QFile::encodeName(path);
        if (node == Node::Fifo) {
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            return;
        }
        // A socket file: open() refuses it (ENXIO) whoever asks.
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(s, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(static_cast<size_t>(native.size()), sizeof address.sun_path);
        std::copy(native.begin(), native.end(), address.sun_path);
        EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(s);
    }

    // Read and write, so the FIFO neither blocks nor needs a reader here.
    void Hold(const QString& name, const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The writer of a node replaced under the same name stays open: that
        // device has not ended, its node was only taken over.
        const auto old = writers_.find(name);
        if (old != writers_.end()) replaced_.push_back(old->second);
        writers_[name] = fd;
    }

    QTemporaryDir dir_;
    std::map<QString, int> writers_;
    std::vector<int> replaced_;
};

// ---------------------------------------------------------------------------
// Events of one keyboard

struct StreamCase {
    const char* name;
    std::vector<Ev> events;
    std::vector<int> down = {};     // virtual keys down afterwards
    std::vector<int> pressed = {};  // and those pressed meanwhile, released since
    // The device's state as the kernel reports it: when it is opened, and
    // after SYN_DROPPED (nullopt: it cannot be read).
    std::optional<std::vector<int>> atOpen = std::vector<int>{};
    std::optional<std::vector<int>> afterDrop = std::vector<int>{};
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

const StreamCase kStreams[] = {
    {.name = "PressHolds", .events = {P(KEY_Z), kSyn}, .down = {kVkZ}},
    {.name = "PressAndReleaseLatchOnePress",
     .events = {P(KEY_Z), kSyn, R(KEY_Z), kSyn},
     .pressed = {kVkZ}},
    {.name = "AutoRepeatIsNoPress", .events = {Rep(KEY_Z), kSyn}},
    {.name = "AutoRepeatAfterReleaseKeepsTheKeyUp",
     .events = {P(KEY_Z), kSyn, Rep(KEY_Z), kSyn, R(KEY_Z), kSyn, Rep(KEY_Z), kSyn},
     .pressed = {kVkZ}},
    {.name = "KeysTheLoopIgnoresAreDropped",
     .events = {P(KEY_A), kSyn, P(KEY_1), kSyn, P(KEY_SPACE), kSyn, P(KEY_ENTER), kSyn, P(KEY_F1),
                kSyn}},
    {.name = "EitherShiftHoldsShift",
     .events = {P(KEY_LEFTSHIFT), kSyn, P(KEY_RIGHTSHIFT), kSyn, R(KEY_LEFTSHIFT), kSyn},
     .down = {kVkShift}},
    {.name = "EscAndDelete", .events = {P(KEY_ESC), P(KEY_DELETE), kSyn}, .down = {27, 46}},
    {.name = "OtherEventTypesAreNoKeys",
     .events = {{EV_MSC, MSC_SCAN, KEY_Z}, {EV_REL, KEY_Z, 1}, {EV_ABS, KEY_Z, 1}, {EV_LED, 0, 1},
                kSyn}},
    {.name = "HeldAtOpen", .events = {}, .down = {kVkQ}, .atOpen = std::vector<int>{KEY_Q}},
    {.name = "ReleaseLostInADrop",
     .events = {P(KEY_Z), kSyn, kDropped, R(KEY_Z), kSyn},
     .pressed = {kVkZ}},
    {.name = "PressLostInADrop",
     .events = {kDropped, P(KEY_X), kSyn},
     .down = {kVkX},
     .afterDrop = std::vector<int>{KEY_X}},
    {.name = "EventsUpToTheReportAreDropped",
     .events = {kDropped, P(KEY_C), kSyn, P(KEY_V), kSyn},
     .down = {kVkV}},
    {.name = "EventsAfterTheReportCount",
     .events = {kDropped, kSyn, P(KEY_V), kSyn},
     .down = {kVkV}},
    {.name = "UnreadableStateAfterADropReleasesEveryKey",
     .events = {P(KEY_Z), P(KEY_LEFTSHIFT), kSyn, kDropped, kSyn},
     .pressed = {kVkZ, kVkShift},
     .afterDrop = std::nullopt},
    {.name = "ResyncKeepsOnlyPlayedKeys",
     .events = {kDropped, kSyn},
     .down = {kVkZ},
     .afterDrop = std::vector<int>{KEY_A, KEY_Z, KEY_SPACE}},
};

bool Contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

class KeyboardStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(KeyboardStream, KeyStateFollowsTheEvents) {
    const StreamCase& c = GetParam();
    FakeInput input;
    input.Add("event0");
    int reads = 0;
    auto readKeys = [&](int, EvdevKeyBits& down) {
        const auto& state = reads++ == 0 ? c.atOpen : c.afterDrop;
        if (!state) return false;
        down.reset();
        for (int code : *state) down.set(static_cast<size_t>(code));
        return true;
    };
    auto source = EvdevKeySource::Open(input.paths(), nullptr, readKeys);
    ASSERT_NE(source, nullptr);
    input.Send("event0", c.events);
    source->Refresh();
    ASSERT_TRUE(input.Read("event0"));

    for (int vk = 0; vk < kKeyCodes; ++vk) {
        const bool down = Contains(c.down, vk);
        EXPECT_EQ(source->IsDown(vk), down) << "vk " << vk;
        EXPECT_EQ(source->Query(vk), down || Contains(c.pressed, vk)) << "vk " << vk;
        EXPECT_EQ(source->Query(vk), down) << "vk " << vk << ", queried again";
    }
    EXPECT_EQ(source->deviceCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Evdev, KeyboardStream, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

// The notifier path: nothing calls Refresh, the event loop runs.
class EvdevSource : public ::testing::Test {
protected:
    void SetUp() override {
        input_.Add("event0");
        Open();
    }
    void Open() {
        source_ = EvdevKeySource::Open(input_.paths());
        ASSERT_NE(source_, nullptr);
        source_->SetChangeCallback([this] { ++changes_; });
    }

    FakeInput input_;
    std::unique_ptr<EvdevKeySource> source_;
    int changes_ = 0;
};

TEST_F(EvdevSource, ChangeCallbackFiresForPlayedKeysOnly) {
    RunEventLoop(4);
    EXPECT_EQ(changes_, 0) << "at rest";

    input_.Send("event0", {P(KEY_A), kSyn});
    ASSERT_TRUE(SpinUntil([&] { return input_.Read("event0"); }));
    RunEventLoop(2);
    EXPECT_EQ(changes_, 0) << "a key the loop does not use";

    input_.Send("event0", {P(KEY_Z), kSyn});
    ASSERT_TRUE(SpinUntil([&] { return changes_ == 1; }));
    EXPECT_TRUE(source_->IsDown(kVkZ));

    input_.Send("event0", {Rep(KEY_Z), kSyn, Rep(KEY_Z), kSyn});
    ASSERT_TRUE(SpinUntil([&] { return input_.Read("event0"); }));
    RunEventLoop(4);
    EXPECT_EQ(changes_, 1) << "auto-repeat, then rest";

    input_.Send("event0", {R(KEY_Z), kSyn});
    ASSERT_TRUE(SpinUntil([&] { return changes_ == 2; }));
    EXPECT_FALSE(source_->IsDown(kVkZ));
}

TEST_F(EvdevSource, SettleReadsWhatIsPendingAndForgetsPressesOver) {
    input_.Send("event0", {P(KEY_Z), kSyn, R(KEY_Z), kSyn, P(KEY_X), kSyn});
    source_->Settle();
    EXPECT_TRUE(input_.Read("event0"));
    EXPECT_FALSE(source_->Query(kVkZ));
    EXPECT_TRUE(source_->Query(kVkX));  // still held
}

TEST_F(EvdevSource, KeyIsDownWhileAnyKeyboardHoldsIt) {
    input_.Add("event1");
    ASSERT_TRUE(SpinUntil([&] { return source_->deviceCount() == 2; }));
    input_.Send("event0", {P(KEY_Z), P(KEY_LEFTSHIFT), kSyn});
    input_.Send("event1", {P(KEY_Z), P(KEY_RIGHTSHIFT), kSyn});
    source_->Refresh();
    input_.Send("event0", {R(KEY_Z), R(KEY_LEFTSHIFT), kSyn});
    source_->Refresh();
    EXPECT_TRUE(source_->IsDown(kVkZ));
    EXPECT_TRUE(source_->IsDown(kVkShift));

    input_.CloseWriter("event1");
    source_->Refresh();
    EXPECT_EQ(source_->deviceCount(), 1);
    EXPECT_FALSE(source_->IsDown(kVkZ));
    EXPECT_FALSE(source_->IsDown(kVkShift));
}

enum class Gone { WriterClosed, NodeRemoved };

void PrintTo(Gone gone, std::ostream* os) {
    *os << (gone == Gone::WriterClosed ? "its writer closed" : "its node removed");
}

class DeviceGone : public EvdevSource, public ::testing::WithParamInterface<Gone> {};

TEST_P(DeviceGone, EveryKeyItHeldIsReleased) {
    input_.Send("event0", {P(KEY_Z), P(KEY_LEFTSHIFT), P(KEY_A), kSyn});
    ASSERT_TRUE(SpinUntil([&] { return source_->IsDown(kVkZ) && source_->IsDown(kVkShift); }));
    const int before = changes_;
    if (GetParam() == Gone::WriterClosed)
        input_.CloseWriter("event0");
    else
        input_.Remove("event0");
    ASSERT_TRUE(SpinUntil([&] { return source_->deviceCount() == 0; }));
    EXPECT_FALSE(source_->IsDown(kVkZ));
    EXPECT_FALSE(source_->IsDown(kVkShift));
    EXPECT_GT(changes_, before);
}

INSTANTIATE_TEST_SUITE_P(Evdev, DeviceGone, ::testing::Values(Gone::WriterClosed, Gone::NodeRemoved),
                         [](const auto& info) {
                             return info.param == Gone::WriterClosed ? "WriterClosed" : "NodeRemoved";
                         });

TEST_F(EvdevSource, HotPluggedKeyboardIsReadAndOtherDevicesAreNot) {
    input_.Add("event1", Kind::Mouse);
    input_.Add("event2");  // after the mouse: once it is open, the mouse was looked at
    ASSERT_TRUE(SpinUntil([&] { return source_->deviceCount() == 2; }));
    RunEventLoop(2);
    EXPECT_EQ(source_->deviceCount(), 2);
    input_.Send("event2", {P(KEY_C), kSyn});
    ASSERT_TRUE(SpinUntil([&] { return changes_ == 1; }));
    EXPECT_TRUE(source_->IsDown(kVkC));
}

TEST_F(EvdevSource, NodeReplacedUnderItsNameReleasesTheOldDevice) {
    input_.Send("event0", {P(KEY_Z), kSyn});
    ASSERT_TRUE(SpinUntil([&] { return source_->IsDown(kVkZ); }));
    // A keyboard moved over the old node: no removal is reported.
    input_.MoveIn("event0", 0600);
    ASSERT_TRUE(SpinUntil([&] { return !source_->IsDown(kVkZ); }));
    EXPECT_EQ(source_->deviceCount(), 1);
    input_.Send("event0", {P(KEY_X), kSyn});
    ASSERT_TRUE(SpinUntil([&] { return source_->IsDown(kVkX); }));
}

TEST_F(EvdevSource, ChangesLostToAFullNotifyQueueAreFoundByRescanning) {
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    if (!limit.open(QIODevice::ReadOnly)) GTEST_SKIP() << "the inotify queue limit is unknown";
    const int queued = limit.readAll().trimmed().toInt();
    ASSERT_GT(queued, 0);
    input_.Send("event0", {P(KEY_Z), kSyn});
    source_->Refresh();
    ASSERT_TRUE(source_->IsDown(kVkZ));

    // Fill the queue while the event loop does not run, then unplug and
    // plug: neither is reported on its own.
    const QByteArray junk = QFile::encodeName(input_.paths().devDir + "/junk");
    for (int i = 0; i <= queued / 2; ++i) {
        const int fd = ::open(junk.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_EQ(::unlink(junk.constData()), 0);
    }
    input_.Remove("event0");
    input_.Add("event1");

    ASSERT_TRUE(SpinUntil([&] { return !source_->IsDown(kVkZ) && source_->deviceCount() == 1; }));
    input_.Send("event1", {P(KEY_X), kSyn});
    ASSERT_TRUE(SpinUntil([&] { return source_->IsDown(kVkX); }));
}

// ---------------------------------------------------------------------------
// Discovery and access

TEST(EvdevDiscovery, OnlyKeyboardsAmongTheEventNodesAreOpened) {
    FakeInput input;
    input.Add("event0", Kind::Mouse);
    input.Add("event1", Kind::PowerButton);
    input.Add("event2", Kind::LidSwitch);
    input.Add("event3", Kind::Keypad);
    input.Add("event4", Kind::NoSysfsEntry);
    input.Add("event5", Kind::Keyboard, Node::Socket);  // cannot be opened
    input.Add("event6");
    // Legacy nodes speak another protocol, whatever device is behind them;
    // the by-id links lead to nodes already seen.
    input.Add("mouse0");
    ASSERT_TRUE(QDir(input.paths().devDir).mkpath("by-id"));
    ASSERT_TRUE(QFile::link(input.Path("event6"), input.paths().devDir + "/by-id/usb-Some-event-kbd"));

    auto source = EvdevKeySource::Open(input.paths());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->deviceCount(), 1);
    input.Send("event6", {P(KEY_Z), kSyn});
    source->Refresh();
    EXPECT_TRUE(source->IsDown(kVkZ));
}

struct ProbeNode {
    const char* name;
    Kind kind;
    Node node = Node::Fifo;
};

struct ProbeCase {
    const char* name;
    std::vector<ProbeNode> nodes;
    EvdevAccess access;
    int opened = 0;  // keyboards read by the source Open gives
    bool noFolder = false;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

const ProbeCase kProbeCases[] = {
    {"OneKeyboard", {{"event0", Kind::Keyboard}}, EvdevAccess::Readable, 1},
    {"KeyboardAmongOtherDevices",
     {{"event0", Kind::Mouse}, {"event1", Kind::PowerButton}, {"event7", Kind::Keyboard}},
     EvdevAccess::Readable, 1},
    {"TwoKeyboards", {{"event0", Kind::Keyboard}, {"event1", Kind::Keyboard}}, EvdevAccess::Readable, 2},
    {"KeyboardThatCannotBeOpenedBesideOneThatCan",
     {{"event0", Kind::Keyboard, Node::Socket}, {"event1", Kind::Keyboard}}, EvdevAccess::Readable, 1},
    {"NoKeyboard", {{"event0", Kind::Mouse}, {"event1", Kind::LidSwitch}}, EvdevAccess::NoKeyboards},
    {"KeyboardThatCannotBeOpened", {{"event0", Kind::Keyboard, Node::Socket}}, EvdevAccess::NoKeyboards},
    {"NodeWithoutSysfsEntry", {{"event0", Kind::NoSysfsEntry}}, EvdevAccess::NoKeyboards},
    {"EmptyFolder", {}, EvdevAccess::NoKeyboards},
    {"NoFolder", {}, EvdevAccess::NoKeyboards, 0, true},
};

class EvdevProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(EvdevProbe, ProbeAndOpenAgree) {
    const ProbeCase& c = GetParam();
    FakeInput input;
    for (const ProbeNode& n : c.nodes) input.Add(n.name, n.kind, n.node);
    EvdevPaths paths = input.paths();
    if (c.noFolder) paths.devDir += "/missing";

    EXPECT_EQ(EvdevKeySource::Probe(paths), c.access);
    EvdevAccess access = EvdevAccess::Readable;
    auto source = EvdevKeySource::Open(paths, &access);
    EXPECT_EQ(access, c.access);
    EXPECT_EQ(source != nullptr, c.access == EvdevAccess::Readable);
    if (source) {
        EXPECT_EQ(source->deviceCount(), c.opened);
    }
}

INSTANTIATE_TEST_SUITE_P(Evdev, EvdevProbe, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Permissions deny only an ordinary user: root reads any node whatever its
// mode. keys.cmake runs these as one too (tests/robust/as_ordinary_user.sh).
class EvdevAsOrdinaryUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() == 0) GTEST_SKIP() << "root reads every node: this runs as an ordinary user";
    }
};

TEST_F(EvdevAsOrdinaryUser, KeyboardsNoneMayReadAreDenied) {
    FakeInput input;
    input.Add("event0");
    input.Chmod("event0", 0);
    input.Add("event1", Kind::Mouse);  // readable, but no keyboard
    EXPECT_EQ(EvdevKeySource::Probe(input.paths()), EvdevAccess::Denied);
    EvdevAccess access = EvdevAccess::Readable;
    EXPECT_EQ(EvdevKeySource::Open(input.paths(), &access), nullptr);
    EXPECT_EQ(access, EvdevAccess::Denied);
}

TEST_F(EvdevAsOrdinaryUser, UnreadableKeyboardIsSkipped) {
    FakeInput input;
    input.Add("event0");
    input.Chmod("event0", 0);
    input.Add("event1");
    EXPECT_EQ(EvdevKeySource::Probe(input.paths()), EvdevAccess::Readable);
    auto source = EvdevKeySource::Open(input.paths());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->deviceCount(), 1);
    input.Send("event1", {P(KEY_Z), kSyn});
    source->Refresh();
    EXPECT_TRUE(source->IsDown(kVkZ));
}

TEST_F(EvdevAsOrdinaryUser, NodeMadeReadableAfterItAppearedIsOpened) {
    FakeInput input;
    input.Add("event0");
    auto source = EvdevKeySource::Open(input.paths());
    ASSERT_NE(source, nullptr);

    // As udev does: the node appears unreadable, its group or ACL follows.
    input.MoveIn("event1", 0);
    input.Add("event2");  // seen after event1 was tried
    ASSERT_TRUE(SpinUntil([&] { return source->deviceCount() == 2; }));
    input.Chmod("event1", 0600);
    ASSERT_TRUE(SpinUntil([&] { return source->deviceCount() == 3; }));
    input.Send("event1", {P(KEY_V), kSyn});
    ASSERT_TRUE(SpinUntil([&] { return source->IsDown(kVkV); }));
}

}  // namespace
}  // namespace velkaro

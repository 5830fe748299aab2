// The kernel's keyboards read by the evdev source, on a real kernel (the VM
// lane, scripts/test-vm.sh): keyboards, a mouse and a power button made with
// uinput, in the machine's own /dev/input and /sys/class/input. Skipped
// where /dev/uinput cannot be opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "performance/EvdevKeySource.h"
#include "tests/support/Wait.h"

namespace velkaro {
namespace {

using testing::SpinUntil;

constexpr int kVkZ = 90, kVkX = 88;

void RunEventLoop(int turns) {
    for (int i = 0; i < turns; ++i) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// A device made through /dev/uinput; destroying it unplugs it.
class UinputDevice {
public:
    enum class Kind { Keyboard, Mouse, PowerButton };

    UinputDevice(Kind kind, const char* name) {
        fd_ = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return;
        ioctl(fd_, UI_SET_EVBIT, EV_SYN);
        ioctl(fd_, UI_SET_EVBIT, EV_KEY);
        switch (kind) {
        case Kind::Keyboard:
            ioctl(fd_, UI_SET_EVBIT, EV_REP);
            for (int code = KEY_ESC; code <= KEY_MICMUTE; ++code) ioctl(fd_, UI_SET_KEYBIT, code);
            break;
        case Kind::Mouse:
            ioctl(fd_, UI_SET_EVBIT, EV_REL);
            ioctl(fd_, UI_SET_RELBIT, REL_X);
            ioctl(fd_, UI_SET_RELBIT, REL_Y);
            for (int code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}) ioctl(fd_, UI_SET_KEYBIT, code);
            break;
        case Kind::PowerButton:
            ioctl(fd_, UI_SET_KEYBIT, KEY_POWER);
            break;
        }
        uinput_setup setup{};
        setup.id.bustype = BUS_USB;
        setup.id.vendor = 0x1234;
        setup.id.product = 0x5678;
        std::strncpy(setup.name, name, UINPUT_MAX_NAME_SIZE - 1);
        if (ioctl(fd_, UI_DEV_SETUP, &setup) < 0 || ioctl(fd_, UI_DEV_CREATE) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~UinputDevice() { unplug(); }
    UinputDevice(const UinputDevice&) = delete;
    UinputDevice& operator=(const UinputDevice&) = delete;

    bool ok() const { return fd_ >= 0; }
    // value: 1 press, 0 release, 2 auto-repeat; followed by SYN_REPORT.
    void key(int code, int value) {
        sendEvent(EV_KEY, code, value);
        sendEvent(EV_SYN, SYN_REPORT, 0);
    }
    void unplug() {
        if (fd_ < 0) return;
        ioctl(fd_, UI_DEV_DESTROY);
        ::close(fd_);
        fd_ = -1;
    }

private:
    void sendEvent(int type, int code, int value) {
        input_event ev{};
        ev.type = static_cast<unsigned short>(type);
        ev.code = static_cast<unsigned short>(code);
        ev.value = value;
        [[maybe_unused]] ssize_t n = ::write(fd_, &ev, sizeof ev);
    }
    int fd_ = -1;
};

using Kind = UinputDevice::Kind;

class Uinput : public ::testing::Test {
protected:
    void SetUp() override {
        const int fd = ::open("/dev/uinput", O_WRONLY | O_CLOEXEC);
        if (fd < 0) GTEST_SKIP() << "no /dev/uinput here (the VM lane has one: scripts/test-vm.sh)";
        ::close(fd);
        if (::geteuid() != 0) GTEST_SKIP() << "made as root; EvdevAsOrdinaryUserOnUinput runs as nobody";
    }
    // The keyboards the kernel had before the test's own.
    int before() {
        auto source = EvdevKeySource::Open();
        return source ? source->deviceCount() : 0;
    }
};

// A mouse and a power button are no keyboards; a keyboard is.
TEST_F(Uinput, KeyboardsAreFoundByTheirCapabilities) {
    const int others = before();
    UinputDevice mouse(Kind::Mouse, "velkaro test mouse");
    UinputDevice power(Kind::PowerButton, "velkaro test power button");
    ASSERT_TRUE(mouse.ok() && power.ok());
    RunEventLoop(20);  // the nodes appear
    if (others == 0) {
        EXPECT_EQ(EvdevKeySource::Probe(), EvdevAccess::NoKeyboards);
    }
    UinputDevice keyboard(Kind::Keyboard, "velkaro test keyboard");
    ASSERT_TRUE(keyboard.ok());
    ASSERT_TRUE(SpinUntil([] { return EvdevKeySource::Probe() == EvdevAccess::Readable; }));
    auto source = EvdevKeySource::Open();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return source->deviceCount() == others + 1; }));
    RunEventLoop(20);
    EXPECT_EQ(source->deviceCount(), others + 1);
}

// A keyboard plugged in after the source opened plays; one unplugged while
// a key is held lets the key go.
TEST_F(Uinput, AKeyboardPluggedInLaterPlaysAndUnpluggedWhileHeldLetsGo) {
    auto first = std::make_unique<UinputDevice>(Kind::Keyboard, "velkaro first keyboard");
    ASSERT_TRUE(first->ok());
    std::unique_ptr<EvdevKeySource> source;
    ASSERT_TRUE(SpinUntil([&] { return (source = EvdevKeySource::Open()) != nullptr; }));
    const int count = source->deviceCount();

    UinputDevice late(Kind::Keyboard, "velkaro late keyboard");
    ASSERT_TRUE(late.ok());
    ASSERT_TRUE(SpinUntil([&] { return source->deviceCount() == count + 1; }));
    late.key(KEY_Z, 1);
    ASSERT_TRUE(SpinUntil([&] { return source->IsDown(kVkZ); }));
    late.key(KEY_Z, 0);
    ASSERT_TRUE(SpinUntil([&] { return !source->IsDown(kVkZ); }));

    first->key(KEY_X, 1);
    ASSERT_TRUE(SpinUntil([&] { return source->IsDown(kVkX); }));
    first.reset();  // unplugged while X is held
    ASSERT_TRUE(SpinUntil([&] { return !source->IsDown(kVkX); }));
    ASSERT_TRUE(SpinUntil([&] { return source->deviceCount() == count; }));
}

// A key held while the source opens is read from the kernel (EVIOCGKEY).
TEST_F(Uinput, AKeyHeldAtOpenIsDown) {
    UinputDevice keyboard(Kind::Keyboard, "velkaro held keyboard");
    ASSERT_TRUE(keyboard.ok());
    RunEventLoop(20);
    keyboard.key(KEY_Z, 1);
    RunEventLoop(4);
    std::unique_ptr<EvdevKeySource> source;
    ASSERT_TRUE(SpinUntil([&] { return (source = EvdevKeySource::Open()) != nullptr; }));
    EXPECT_TRUE(source->IsDown(kVkZ));
    keyboard.key(KEY_Z, 0);
    ASSERT_TRUE(SpinUntil([&] { return !source->IsDown(kVkZ); }));
}

// Auto-repeat adds nothing: the key stays down through its repeats, is up
// at its release, and a repeat with no press before it is no press.
TEST_F(Uinput, AutoRepeatIsIgnored) {
    UinputDevice keyboard(Kind::Keyboard, "velkaro repeating keyboard");
    ASSERT_TRUE(keyboard.ok());
    std::unique_ptr<EvdevKeySource> source;
    ASSERT_TRUE(SpinUntil([&] { return (source = EvdevKeySource::Open()) != nullptr; }));
    keyboard.key(KEY_Z, 1);
    ASSERT_TRUE(SpinUntil([&] { return source->IsDown(kVkZ); }));
    for (int i = 0; i < 5; ++i) keyboard.key(KEY_Z, 2);
    keyboard.key(KEY_Z, 0);
    ASSERT_TRUE(SpinUntil([&] { return !source->IsDown(kVkZ); }));
    keyboard.key(KEY_Z, 2);
    keyboard.key(KEY_X, 1);  // a press after it, to know the repeat was read
    ASSERT_TRUE(SpinUntil([&] { return source->IsDown(kVkX); }));
    EXPECT_FALSE(source->IsDown(kVkZ));
}

// As an ordinary user the root-only nodes (no udev, 0600) of a keyboard are
// denied, which the program takes for its hint (the PC keyboard plays while
// its window has the focus), not for a failure: the case below runs as
// nobody while this keeps a keyboard plugged in.
TEST_F(Uinput, AnOrdinaryUserIsDeniedTheRootOnlyNodes) {
    UinputDevice keyboard(Kind::Keyboard, "velkaro root-only keyboard");
    ASSERT_TRUE(keyboard.ok());
    ASSERT_TRUE(SpinUntil([] { return EvdevKeySource::Probe() == EvdevAccess::Readable; }));
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string command = std::string(VELKARO_SOURCE_DIR "/tests/robust/as_ordinary_user.sh ") + self +
                                " --gtest_filter='EvdevAsOrdinaryUserOnUinput.*'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

TEST(EvdevAsOrdinaryUserOnUinput, RootOnlyKeyboardNodesAreDenied) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every node: this runs as an ordinary user";
    if (::access("/dev/uinput", F_OK) != 0) GTEST_SKIP() << "no uinput here";
    EXPECT_EQ(EvdevKeySource::Probe(), EvdevAccess::Denied);
    EvdevAccess access = EvdevAccess::Readable;
    EXPECT_EQ(EvdevKeySource::Open({}, &access), nullptr);
    EXPECT_EQ(access, EvdevAccess::Denied);
}

}  // namespace
}  // namespace velkaro

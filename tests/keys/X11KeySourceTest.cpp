// The desktop-wide source on a real X server (the test run's Xvfb): keys
// are pressed with XTest while a window of another client has the focus.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

#include "performance/DesktopKeySource.h"
#include "performance/X11KeySource.h"
#include "tests/support/Wait.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velkaro {

void PrintTo(X11KeySource::Mode mode, std::ostream* os) {
    *os << (mode == X11KeySource::Mode::RawEvents ? "raw events"
            : mode == X11KeySource::Mode::Polling ? "polling"
                                                  : "auto");
}

namespace {

using testing::SpinUntil;
using testing::WaitUntil;
using testing::kWaitLimit;

constexpr int kKeycodeZ = 52, kKeycodeQ = 24, kLeftShift = 50, kRightShift = 62;
constexpr int kVkZ = 90, kVkShift = 16;

// Another X client: a window of its own holding the focus, and XTest.
class OtherClient : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) GTEST_SKIP() << "no X display (DISPLAY is unset)";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "cannot open " << name;
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor));

        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(display_, window_, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
        XMapRaised(display_, window_);
        XEvent mapped;
        XWindowEvent(display_, window_, StructureNotifyMask, &mapped);
        while (mapped.type != MapNotify) XWindowEvent(display_, window_, StructureNotifyMask, &mapped);
        XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        ASSERT_EQ(focus, window_);
    }

    void TearDown() override {
        if (!display_) return;
        XUngrabKeyboard(display_, CurrentTime);
        for (int keycode : down_) XTestFakeKeyEvent(display_, static_cast<unsigned>(keycode), False, CurrentTime);
        XDestroyWindow(display_, window_);
        XSync(display_, False);
        XCloseDisplay(display_);
    }

    void Key(int keycode, bool down) {
        XTestFakeKeyEvent(display_, static_cast<unsigned>(keycode), down ? True : False, CurrentTime);
        XSync(display_, False);
        if (down)
            down_.insert(keycode);
        else
            down_.erase(keycode);
    }

    void Watch(X11KeySource& source) {
        source.SetChangeCallback([this] { ++changes_; });
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    std::set<int> down_;
    int changes_ = 0;
};

class X11Source : public OtherClient, public ::testing::WithParamInterface<X11KeySource::Mode> {};

TEST_P(X11Source, SeesPhysicalZWhileAnotherClientHasTheFocus) {
    auto source = X11KeySource::Open(nullptr, GetParam());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->usesRawEvents(), GetParam() == X11KeySource::Mode::RawEvents);
    Watch(*source);
    EXPECT_FALSE(source->Query(kVkZ));

    Key(kKeycodeZ, true);
    ASSERT_TRUE(SpinUntil([&] { return changes_ >= 1; }));
    source->Refresh();
    EXPECT_TRUE(source->Query(kVkZ));
    EXPECT_TRUE(source->Query(kVkZ));  // held
    EXPECT_FALSE(source->Query(81));

    Key(kKeycodeZ, false);
    ASSERT_TRUE(SpinUntil([&] { return changes_ >= 2; }));
    source->Refresh();
    EXPECT_FALSE(source->Query(kVkZ));
}

TEST_P(X11Source, KeyAlreadyDownAtTheStartIsSeen) {
    Key(kKeycodeQ, true);
    auto source = X11KeySource::Open(nullptr, GetParam());
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->IsDown(81));
    Watch(*source);
    Key(kKeycodeQ, false);
    ASSERT_TRUE(SpinUntil([&] { return !source->IsDown(81); }));
}

TEST_P(X11Source, EitherShiftHoldsShiftDown) {
    auto source = X11KeySource::Open(nullptr, GetParam());
    ASSERT_NE(source, nullptr);
    Watch(*source);
    Key(kLeftShift, true);
    Key(kRightShift, true);
    Key(kLeftShift, false);
    // Z as a marker: events come in order, so once it is seen the Shift
    // events before it have been read.
    Key(kKeycodeZ, true);
    ASSERT_TRUE(SpinUntil([&] { return source->IsDown(kVkZ); }));
    EXPECT_TRUE(source->IsDown(kVkShift));
    Key(kRightShift, false);
    ASSERT_TRUE(SpinUntil([&] { return !source->IsDown(kVkShift); }));
}

INSTANTIATE_TEST_SUITE_P(Modes, X11Source,
                         ::testing::Values(X11KeySource::Mode::RawEvents, X11KeySource::Mode::Polling),
                         [](const auto& info) {
                             return info.param == X11KeySource::Mode::RawEvents ? "RawEvents" : "Polling";
                         });

class X11RawEvents : public OtherClient {
protected:
    void SetUp() override {
        OtherClient::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        source_ = X11KeySource::Open(nullptr, X11KeySource::Mode::RawEvents);
        ASSERT_NE(source_, nullptr) << "the server has no XInput 2.1";
        Watch(*source_);
    }
    void TearDown() override {
        source_.reset();
        OtherClient::TearDown();
    }
    std::unique_ptr<X11KeySource> source_;
};

TEST_F(X11RawEvents, PressShorterThanAPassCountsOnce) {
    Key(kKeycodeZ, true);
    Key(kKeycodeZ, false);
    Key(kLeftShift, true);  // the marker
    ASSERT_TRUE(SpinUntil([&] { return source_->IsDown(kVkShift); }));
    EXPECT_FALSE(source_->IsDown(kVkZ));
    EXPECT_TRUE(source_->Query(kVkZ));
    EXPECT_FALSE(source_->Query(kVkZ));
}

TEST_F(X11RawEvents, RefreshReadsWhatHasArrivedWithoutTheEventLoop) {
    // A pass may start before the event loop has looked at the socket.
    Key(kKeycodeZ, true);
    WaitUntil([&] { return source_->IsDown(kVkZ); }, kWaitLimit, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        source_->Refresh();
    });
    EXPECT_TRUE(source_->Query(kVkZ));
}

TEST_F(X11RawEvents, KeysComeWhileAnotherClientGrabsTheKeyboard) {
    ASSERT_EQ(XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(display_, False);
    Key(kKeycodeZ, true);
    ASSERT_TRUE(SpinUntil([&] { return source_->IsDown(kVkZ); }));
    Key(kKeycodeZ, false);
    ASSERT_TRUE(SpinUntil([&] { return !source_->IsDown(kVkZ); }));
}

TEST_F(X11RawEvents, LayoutDoesNotMoveTheKeys) {
    // Make the "Z" key type the Russian "я", as a Russian layout does.
    int perKeycode = 0;
    KeySym* saved = XGetKeyboardMapping(display_, kKeycodeZ, 1, &perKeycode);
    ASSERT_NE(saved, nullptr);
    std::vector<KeySym> russian(static_cast<size_t>(perKeycode), NoSymbol);
    russian[0] = XK_Cyrillic_ya;
    if (perKeycode > 1) russian[1] = XK_Cyrillic_YA;
    XChangeKeyboardMapping(display_, kKeycodeZ, perKeycode, russian.data(), 1);
    XSync(display_, False);

    Key(kKeycodeZ, true);
    const bool seen = SpinUntil([&] { return source_->IsDown(kVkZ); });
    Key(kKeycodeZ, false);
    XChangeKeyboardMapping(display_, kKeycodeZ, perKeycode, saved, 1);
    XFree(saved);
    XSync(display_, False);
    EXPECT_TRUE(seen);
}

TEST(DesktopKeySourceOnX11, XcbPlatformReadsTheWholeDesktop) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    auto source = CreateDesktopKeySource();
    auto* x11 = dynamic_cast<X11KeySource*>(source.get());
    ASSERT_NE(x11, nullptr);
    EXPECT_TRUE(x11->usesRawEvents());
}

}  // namespace
}  // namespace velkaro

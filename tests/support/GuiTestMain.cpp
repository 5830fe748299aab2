// Runs the tests inside a QGuiApplication. With VELKARO_TEST_ON_X11 defined it
// takes the X display when one answers (so the sources see the desktop as
// the program does), else the offscreen platform.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#ifdef VELKARO_TEST_ON_X11
#include <X11/Xlib.h>
#endif

namespace {

bool DisplayAnswers() {
#ifdef VELKARO_TEST_ON_X11
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
#else
    return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", DisplayAnswers() ? "xcb" : "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

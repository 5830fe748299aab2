// The desktop-wide keyboard against the program's own dialogs and menus, on
// a real X server (the test run's Xvfb): keys are typed with XTest into
// Qt's own save dialog and into an open menu, and into another client's
// window. Skipped without an X display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/ui/UiSupport.h"
#include "performance/X11KeySource.h"
#include "tests/SpinUntil.h"
#include "tests/fakes/Fakes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velkaro::testing {
namespace {

// Keys typed on the server by another connection, as a user would.
class Typist {
public:
    Typist() : display_(XOpenDisplay(nullptr)) {}
    ~Typist() {
        if (other_) XDestroyWindow(display_, other_);
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    void Key(KeySym sym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void Tap(KeySym sym) {
        Key(sym, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        Key(sym, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // The window the X server sends the keys to.
    Window Focused() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus;
    }
    void Type(const char* letters) {
        for (const char* c = letters; *c; ++c) Tap(static_cast<KeySym>(*c));
    }
    // A window of this client takes the focus.
    void FocusOwnWindow() {
        other_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(display_, other_, StructureNotifyMask);
        XMapRaised(display_, other_);
        XEvent e;
        do XWindowEvent(display_, other_, StructureNotifyMask, &e);
        while (e.type != MapNotify);
        XSetInputFocus(display_, other_, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
    Window other_ = 0;
};

bool AnyNoteOn(const RecordingMidiSystem& midi) {
    for (const SentWord& s : midi.sent)
        if ((s.word & 0xF0u) == 0x90u && ((s.word >> 16) & 0x7Fu) != 0) return true;
    return false;
}

void RunEventLoopFor(int ms) {
    QElapsedTimer t;
    t.start();
    SpinUntil([&] { return t.hasExpired(ms); });
}

class OwnDialogKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << qPrintable(QGuiApplication::platformName())
                         << ")";
        ASSERT_TRUE(typist_.ok());
        source_ = X11KeySource::Open(nullptr, X11KeySource::Mode::RawEvents);
        ASSERT_NE(source_, nullptr) << "no XInput 2.1 on the display";
        form_ = std::make_unique<TForm1>(melody_);  // Qt's own dialogs and message boxes
        instrument_ = std::make_unique<Instrument>(midi_, clock_, *source_, *form_, form_->notes());
        StartInstrument(*form_, *instrument_, nullptr);
        ui_ = std::make_unique<FormControls>(*form_);
        form_->show();
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get(), 10000));
        ASSERT_TRUE(SpinUntil([&] { return instrument_->driver().active(); }));
        ui_->N4->trigger();  // recording on
        RunEventLoopFor(100);
        midi_.clear();
    }
    void TearDown() override {
        ui_.reset();
        instrument_.reset();
        form_.reset();
        source_.reset();
    }

    RecordingMidiSystem midi_;
    SteadyClock clock_;
    std::unique_ptr<X11KeySource> source_;
    NoteList melody_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<Instrument> instrument_;
    std::unique_ptr<FormControls> ui_;
    Typist typist_;
};

TEST_F(OwnDialogKeys, NameTypedIntoTheSaveDialogAndEscStayThere) {
    QString typed;
    bool dialogSeen = false;
    QTimer::singleShot(500, [&] {
        // What each wait waits for is checked after the dialog has gone.
        (void)QTest::qWaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }, 10000);
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        dialogSeen = dialog != nullptr;
        // Typed once the X server gives it the keyboard, which a slow build
        // reaches well after the dialog exists and Qt takes it for active.
        if (dialog)
            (void)QTest::qWaitFor([&] { return typist_.Focused() == static_cast<Window>(dialog->winId()); }, 10000);
        typist_.Type("qwerty");
        if (dialog)
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                // The X server hands the keys over when a busy machine lets it.
                (void)QTest::qWaitFor([&] { return name->text().contains(QStringLiteral("qwerty")); }, 10000);
                typed = name->text();
            }
        typist_.Tap(XK_Escape);  // cancels the dialog
    });
    ui_->txt3->trigger();  // F10: the save dialog, until it is cancelled
    RunEventLoopFor(500);
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(typed.contains(QStringLiteral("qwerty"))) << typed.toStdString();
    EXPECT_TRUE(instrument_->run().Running());
    EXPECT_FALSE(AnyNoteOn(midi_));
    EXPECT_EQ(form_->notes().Count(), 0);
}

TEST_F(OwnDialogKeys, KeysAndEscTypedIntoAnOpenMenuStayThere) {
    ui_->N3->popup(form_->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(SpinUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    RunEventLoopFor(100);
    typist_.Type("zx");
    typist_.Tap(XK_Escape);  // closes the menu
    ASSERT_TRUE(SpinUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    RunEventLoopFor(300);
    EXPECT_TRUE(instrument_->run().Running());
    EXPECT_FALSE(AnyNoteOn(midi_));
    EXPECT_EQ(form_->notes().Count(), 0);
    // The keyboard plays again at once.
    typist_.Tap(XK_z);
    EXPECT_TRUE(SpinUntil([&] { return form_->notes().Count() == 1; }));
    EXPECT_TRUE(AnyNoteOn(midi_));
}

TEST_F(OwnDialogKeys, EscInAnotherClientsWindowStillEndsTheProgram) {
    typist_.FocusOwnWindow();
    RunEventLoopFor(100);
    typist_.Tap(XK_Escape);
    EXPECT_TRUE(SpinUntil([&] { return !instrument_->run().Running(); }));
    EXPECT_FALSE(form_->isVisible());
}

}  // namespace
}  // namespace velkaro::testing

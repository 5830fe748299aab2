// The tray icon and its menu, with and without a notification area; key
// catching; the About box; the demo tunes played from F1 to F3.
//
// Where Qt finds no notification area (the offscreen platform, a bare X
// server) the tests of the tray icon itself are skipped; the desktop test
// tests/ui/background_catch_test.sh runs them beside a tray host and sets
// VELKARO_EXPECT_TRAY=1, which turns the skip into a failure.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "app/AboutBox.h"
#include "app/KeyPanel.h"
#include "notes/DemoTunes.h"
#include "tests/support/Text.h"
#include "tests/support/Wait.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {


constexpr int kVkZ = 90, kVkQ = 81, kVkEsc = 27;
constexpr uint32_t kZOn = 0x7F3C90u, kZOff = 0x3C90u;

bool TrayExpected() { return qgetenv("VELKARO_EXPECT_TRAY") == "1"; }

// Whether the desktop has a notification area. A tray host started just
// before the tests may still be taking the tray's selection.
bool HasTray() {
    if (TrayExpected())
        return QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
    return QSystemTrayIcon::isSystemTrayAvailable();
}

#define REQUIRE_TRAY()                                                                 \
    do {                                                                               \
        if (!HasTray()) {                                                              \
            if (TrayExpected()) FAIL() << "no notification area, though one was expected"; \
            GTEST_SKIP() << "no notification area on this desktop";                    \
        }                                                                              \
    } while (0)

#define REQUIRE_NO_TRAY()                                                   \
    do {                                                                    \
        if (HasTray()) GTEST_SKIP() << "this desktop has a notification area"; \
    } while (0)

// Which of the two window items the tray menu offers.
struct TrayItems {
    bool restore;  // N17 "Восстановить"
    bool hide;     // N18 "Спрятать в трей"
    bool operator==(const TrayItems&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TrayItems& t) {
    return os << "{N17 " << (t.restore ? "shown" : "hidden") << ", N18 "
              << (t.hide ? "shown" : "hidden") << "}";
}
TrayItems Offered(const FormControls& c) { return {c.N17->isVisible(), c.N18->isVisible()}; }

// --- The tray menu ------------------------------------------------------------

TEST(TrayMenu, ItemsInOrderWithCaptionsAndInitialStates) {
    FormFixture f;
    f.make();
    struct Row {
        QAction* item;
        const char* name;
        const char* caption;
        bool separator;
    } rows[] = {
        {f.ui->N17, "N17", "Восстановить", false},
        {f.ui->N18, "N18", "Спрятать в трей", false},
        {f.ui->N19, "N19", "Отлавливать нажатые клавиши", false},
        {f.ui->N24, "N24", "", true},
        {f.ui->N20, "N20", "Выход", false},
    };
    const QList<QAction*> actions = f.ui->PopupMenu1->actions();
    ASSERT_EQ(actions.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(actions[i], rows[i].item);
        EXPECT_EQ(actions[i]->objectName(), QString::fromLatin1(rows[i].name));
        EXPECT_EQ(actions[i]->isSeparator(), rows[i].separator);
        if (!rows[i].separator) {
            EXPECT_EQ(actions[i]->text(), U(rows[i].caption));
        }
    }
    EXPECT_FALSE(f.ui->N17->isVisible());
    EXPECT_TRUE(f.ui->N19->isVisible());
    EXPECT_TRUE(f.ui->N19->isCheckable());
    EXPECT_TRUE(f.ui->N19->isChecked());
    EXPECT_TRUE(f.ui->N20->isVisible());
    // "Спрятать в трей" is offered only where there is a tray to hide in.
    EXPECT_EQ(f.ui->N18->isVisible(), HasTray());
    EXPECT_EQ(f.form->trayAvailable(), HasTray());
}

TEST(TrayWithArea, IconShowsTheProgramPictureTheCaptionAndTheMenu) {
    REQUIRE_TRAY();
    FormFixture f;
    f.make();
    QSystemTrayIcon* icon = f.ui->TrayIcon1;
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->toolTip(), U("Velkaro v1.6"));
    EXPECT_EQ(icon->toolTip(), f.form->trayHint());
    EXPECT_EQ(icon->contextMenu(), f.ui->PopupMenu1);
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_FALSE(icon->icon().pixmap(16, 16).isNull());
}

// Every way in and out of the tray, in one run: the window's visibility and
// the items the menu offers after each step. The loop keeps running
// throughout.
TEST(TrayWithArea, HideAndRestoreByEveryWayKeepExactlyOneWindowItem) {
    REQUIRE_TRAY();
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    TForm1& w = *f.form;
    FormControls& c = *f.ui;
    auto doubleClick = [&] { emit c.TrayIcon1->activated(QSystemTrayIcon::DoubleClick); };
    auto singleClick = [&] { emit c.TrayIcon1->activated(QSystemTrayIcon::Trigger); };
    auto minimize = [&] { w.setWindowState(w.windowState() | Qt::WindowMinimized); };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool visible;
    } steps[] = {
        {"N18 hides", [&] { c.N18->trigger(); }, false},
        {"a single click leaves it hidden", singleClick, false},
        {"N17 restores", [&] { c.N17->trigger(); }, true},
        {"minimizing hides", minimize, false},
        {"a double click restores", doubleClick, true},
        {"N18 hides again", [&] { c.N18->trigger(); }, false},
        {"a double click restores again", doubleClick, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible() == s.visible; }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(w.isVisible(), s.visible);
        EXPECT_EQ(Offered(c), (TrayItems{!s.visible, s.visible}));
        EXPECT_TRUE(c.TrayIcon1->isVisible());
        EXPECT_TRUE(f.instrument->run().Running());
        EXPECT_TRUE(f.instrument->driver().active());
        if (s.visible) {
            EXPECT_FALSE(w.isMinimized());
            // Restoring brings the window to the front.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w, 10000));
        }
    }
}

TEST(TrayWithArea, ExitItemRemovesTheIconBeforeEndingLikeN2) {
    REQUIRE_TRAY();
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    f.ui->N18->trigger();  // hidden in the tray: the icon's menu is the way out
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.form->isVisible(); }, 10000));
    f.source.Press(kVkZ);  // a note sounding at the end is released
    f.pass();
    f.midi.clear();

    // Where the icon is when the window gets its close (from N2).
    struct CloseWatch : QObject {
        QSystemTrayIcon* icon = nullptr;
        int closes = 0;
        bool iconShown = true;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Close) {
                ++closes;
                iconShown = icon->isVisible();
            }
            return false;
        }
    } watch;
    watch.icon = f.ui->TrayIcon1;
    f.form->installEventFilter(&watch);
    QSignalSpy n2(f.ui->N2, &QAction::triggered);

    f.ui->N20->trigger();
    EXPECT_EQ(n2.count(), 1);
    EXPECT_EQ(watch.closes, 1);
    EXPECT_FALSE(watch.iconShown);
    EXPECT_FALSE(f.ui->TrayIcon1->isVisible());
    EXPECT_FALSE(f.instrument->run().Running());
    EXPECT_FALSE(f.instrument->output().hasPort());
    EXPECT_EQ(f.midi.log, std::vector<std::string>{"close 0"});
    EXPECT_EQ(f.midi.sent, (std::vector<SentWord>{{0, kZOff}}));
    f.form->removeEventFilter(&watch);
}

TEST(TrayWithArea, EscapeEndsTheProgramWhileTheWindowIsInTheTray) {
    REQUIRE_TRAY();
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    f.ui->N18->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.form->isVisible(); }, 10000));
    f.ui->N19->trigger();  // also with key catching off
    f.source.Press(kVkEsc);
    ASSERT_TRUE(SpinUntil([&] { return !f.instrument->run().Running(); }));
    EXPECT_EQ(f.midi.log, (std::vector<std::string>{"open 0", "close 0"}));
}

// --- No notification area -----------------------------------------------------

TEST(TrayWithoutArea, NoIconNoHideItemAndMinimizingLeavesTheWindowReachable) {
    REQUIRE_NO_TRAY();
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showAndStartLoop());
    TForm1& w = *f.form;
    FormControls& c = *f.ui;
    EXPECT_EQ(c.TrayIcon1, nullptr);
    EXPECT_EQ(w.findChild<QSystemTrayIcon*>(), nullptr);
    EXPECT_EQ(Offered(c), (TrayItems{false, false}));

    w.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMinimized(); }, 10000));
    // Let anything queued by the state change run: the window stays.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    EXPECT_EQ(Offered(c), (TrayItems{false, false}));

    // The items and the tray's own notices cannot hide it either.
    for (QAction* item : {c.N18, c.N17}) {
        item->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.isVisible()) << item->objectName().toStdString();
        EXPECT_EQ(Offered(c), (TrayItems{false, false})) << item->objectName().toStdString();
    }
    w.showNormal();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(f.instrument->run().Running());
}

// --- Key catching -----------------------------------------------------------------

TEST(KeyCatching, N19SwitchesTheFlagAndItsCheckMarkTwiceBackOn) {
    FormFixture f;
    f.make();
    const bool expected[] = {false, true, false, true};
    for (bool on : expected) {
        f.ui->N19->trigger();
        EXPECT_EQ(f.instrument->loop().CatchKeysOn(), on);
        EXPECT_EQ(f.ui->N19->isChecked(), on);
    }
}

TEST(KeyCatching, OffSilencesHeldKeysAndThePcKeyboardButNotTheMouseOrEscape) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    f.source.Press(kVkZ);
    f.pass();
    ASSERT_EQ(f.midi.words().back(), kZOn);
    f.midi.clear();

    f.ui->N19->trigger();  // off: the held Z is released at the next pass
    f.pass();
    EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{kZOff});
    EXPECT_TRUE(f.form->findChild<KeyPanel*>("Panel8")->isRaised());
    f.source.Press(kVkQ);
    f.pass();
    f.pass();
    EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{kZOff});

    // The on-screen keys still play with the mouse.
    KeyPanel* panel8 = f.form->findChild<KeyPanel*>("Panel8");
    QTest::mousePress(panel8, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{kZOff, kZOn}));
    QTest::mouseRelease(panel8, Qt::LeftButton, {}, QPoint(5, 5));
    f.pass();  // let go: the loop silences it, as the key counts as up
    EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{kZOff, kZOn, kZOff}));

    // Back on: the keys still held play again (Q, note 48, then Z).
    f.ui->N19->trigger();
    f.midi.clear();
    f.pass();
    EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{0x7F3090u, kZOn}));

    f.ui->N19->trigger();  // off again; Esc is read all the same
    f.source.Press(kVkEsc);
    f.pass();
    EXPECT_FALSE(f.instrument->run().Running());
    EXPECT_FALSE(f.form->isVisible());
}

// --- The About box ----------------------------------------------------------------

TEST(AboutBox, MadeHiddenWithItsCaptionControlsAndGeometry) {
    FormFixture f;
    f.make();
    f.form->CreateAboutBox();
    TAboutBox* box = f.aboutBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->objectName(), "AboutBox");
    EXPECT_EQ(box->windowTitle(), U("О программе"));
    EXPECT_EQ(box->size(), QSize(298, 158));
    // A dialog frame: not sizeable.
    EXPECT_EQ(box->minimumSize(), QSize(298, 158));
    EXPECT_EQ(box->maximumSize(), QSize(298, 158));
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->font(), f.form->font());
    EXPECT_FALSE(box->windowIcon().isNull());

    struct Row {
        QWidget* widget;
        const char* name;
        QWidget* parent;
        QRect geometry;
    } rows[] = {
        {box->Panel1, "Panel1", box, {8, 8, 281, 110}},
        {box->ProgramIcon, "ProgramIcon", box->Panel1, {5, 7, 64, 48}},
        {box->ProductName, "ProductName", box->Panel1, {88, 16, 156, 13}},
        {box->Version, "Version", box->Panel1, {88, 40, 120, 13}},
        {box->Comments, "Comments", box->Panel1, {9, 81, 174, 13}},
        {box->OKButton, "OKButton", box, {111, 126, 75, 25}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.widget, nullptr);
        EXPECT_EQ(r.widget->objectName(), QString::fromLatin1(r.name));
        EXPECT_EQ(r.widget->parentWidget(), r.parent);
        EXPECT_EQ(r.widget->geometry(), r.geometry);
    }
    EXPECT_EQ(box->ProductName->text(), U("Программный Velkaro"));
    EXPECT_EQ(box->Version->text(), U("Версия программы: 1.6"));
    EXPECT_FALSE(box->Comments->text().trimmed().isEmpty());
    EXPECT_EQ(box->OKButton->text(), "OK");
    EXPECT_TRUE(box->OKButton->isDefault());
    ASSERT_NE(box->ProgramIcon->pixmap().isNull(), true);
    EXPECT_TRUE(box->ProgramIcon->hasScaledContents());
}

// The panel's frame: outer bevel lowered (dark above, light below), inner
// bevel raised (light above, dark below), one pixel each.
TEST(AboutBox, PanelHasALoweredOuterAndARaisedInnerBevel) {
    FormFixture f;
    f.make();
    f.form->CreateAboutBox();
    QFrame* panel = f.aboutBox()->Panel1;
    const QImage img = panel->grab().toImage();
    const QColor dark = panel->palette().color(QPalette::Dark);
    const QColor light = panel->palette().color(QPalette::Light);
    ASSERT_NE(dark, light);
    const int w = img.width(), h = img.height();
    ASSERT_EQ(QSize(w, h), QSize(281, 110));
    struct Px {
        const char* where;
        int x, y;
        QColor color;
    } px[] = {
        {"outer top", w / 2, 0, dark},       {"inner top", w / 2, 1, light},
        {"outer left", 0, h / 2, dark},      {"inner left", 1, h / 2, light},
        {"outer bottom", w / 2, h - 1, light}, {"inner bottom", w / 2, h - 2, dark},
        {"outer right", w - 1, h / 2, light}, {"inner right", w - 2, h / 2, dark},
    };
    for (const Px& p : px) EXPECT_EQ(QColor(img.pixel(p.x, p.y)).rgb(), p.color.rgb()) << p.where;
}

TEST(AboutBox, HelpItemShowsOneNonModalBoxInFrontCentredAndTheLoopRuns) {
    FormFixture f;
    f.make();
    f.form->CreateAboutBox();
    QPointer<TAboutBox> box = f.aboutBox();
    ASSERT_TRUE(f.showActive());

    f.ui->N22->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.data(), 10000));
    EXPECT_TRUE(QTest::qWaitForWindowActive(box.data(), 10000));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    if (QScreen* s = box->screen()) {
        // Centred when shown; the frame the window system adds afterwards
        // may shift it by its own width.
        const QRect frame = box->frameGeometry();
        const QPoint off = frame.center() - s->availableGeometry().center();
        EXPECT_LE(std::abs(off.x()), (frame.width() - box->width()) / 2 + 1) << frame.x();
        EXPECT_LE(std::abs(off.y()), (frame.height() - box->height()) / 2 + 1) << frame.y();
    }

    // The main window stays usable: the loop plays keys and menus work.
    f.midi.clear();
    f.source.Press(kVkZ);
    ASSERT_TRUE(SpinUntil([&] { return f.midi.words() == std::vector<uint32_t>{kZOn}; }));
    f.source.Release(kVkZ);
    f.ui->N19->trigger();
    EXPECT_FALSE(f.instrument->loop().CatchKeysOn());
    f.ui->N19->trigger();

    // The main window in front, then the Help item again: the same box comes
    // to the front, no second one appears.
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get(), 10000));
    f.ui->N22->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowActive(box.data(), 10000));
    EXPECT_EQ(f.aboutBox(), box.data());
    int shown = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<TAboutBox*>(top) && top->isVisible()) ++shown;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(f.form->findChildren<TAboutBox*>().size(), 1);
}

TEST(AboutBox, HelpItemMakesTheBoxWhenStartUpHasNot) {
    FormFixture f;
    f.make();
    ASSERT_EQ(f.aboutBox(), nullptr);
    f.ui->N22->trigger();
    ASSERT_NE(f.aboutBox(), nullptr);
    EXPECT_TRUE(f.aboutBox()->isVisible());
}

TEST(AboutBox, OkEnterAndTheFrameCloseHideItWithoutDestroyingIt) {
    FormFixture f;
    f.make();
    f.form->CreateAboutBox();
    ASSERT_TRUE(f.showActive());
    QPointer<TAboutBox> box = f.aboutBox();
    const struct {
        const char* way;
        std::function<void()> act;
    } ways[] = {
        {"OK", [&] { QTest::mouseClick(box->OKButton, Qt::LeftButton); }},
        {"Enter", [&] { QTest::keyClick(box.data(), Qt::Key_Return); }},
        {"frame close", [&] { box->close(); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        f.ui->N22->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.data(), 10000));
        w.act();
        QCoreApplication::processEvents();
        ASSERT_FALSE(box.isNull());
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(f.aboutBox(), box.data());
        EXPECT_TRUE(f.instrument->run().Running());
        EXPECT_TRUE(f.form->isVisible());
    }
}

TEST(AboutBox, EscapeWhileItIsInFrontEndsTheProgram) {
    FormFixture f;
    f.make();
    f.form->CreateAboutBox();
    ASSERT_TRUE(f.showActive());
    f.ui->N22->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.aboutBox(), 10000));
    f.source.Press(kVkEsc);
    ASSERT_TRUE(SpinUntil([&] { return !f.instrument->run().Running(); }));
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_EQ(f.midi.log, (std::vector<std::string>{"open 0", "close 0"}));
}

// --- Demo tunes from the keyboard -----------------------------------------------------

struct DemoKeyRow {
    Qt::Key key;
    int tune;
    int octave;
    int64_t totalMs;
};

TEST(DemoKeys, FunctionKeysPlayTheTunesOnTheirTimeLineAtTheSliderOctave) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    f.ui->TrackBar2->setValue(f.ui->TrackBar2->minimum());  // the tempo plays no part
    const DemoKeyRow rows[] = {
        {Qt::Key_F1, 1, 5, 6900},
        {Qt::Key_F2, 2, 1, 13907},
        {Qt::Key_F3, 3, 9, 10290},
    };
    for (const DemoKeyRow& row : rows) {
        SCOPED_TRACE("tune " + std::to_string(row.tune));
        f.ui->TrackBar1->setValue(row.octave);
        f.midi.clear();
        const int64_t t0 = f.clock.now / 1'000'000;
        // What the tune's steps call for, back to back from t0.
        std::vector<ClockTicker::Stamped> expected;
        const DemoTune& tune = GetDemoTune(row.tune);
        int64_t t = t0;
        for (const TuneStep& s : tune.steps) {
            const int64_t ms = s.length.Ms(tune.baseMs);
            if (!s.rest) {
                const uint32_t note = static_cast<uint32_t>(12 * row.octave + s.offset);
                expected.push_back({t, 0x7F0090u | note << 8});
                expected.push_back({t + ms, 0x90u | note << 8});
            }
            t += ms;
        }
        ASSERT_EQ(t - t0, row.totalMs);

        // The other tune keys, pressed while the tune plays, do nothing.
        QSignalSpy n7(f.ui->N7, &QAction::triggered);
        bool pressed = false;
        ClockTicker ticker(f);
        ticker.onTick = [&](int64_t ms) {
            if (pressed || ms < t0 + 1000) return;
            pressed = true;
            for (Qt::Key k : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3}) QTest::keyClick(f.form.get(), k);
        };
        QTest::keyClick(f.form.get(), row.key);
        ticker.Collect();

        EXPECT_TRUE(pressed);
        EXPECT_EQ(n7.count(), row.key == Qt::Key_F2 ? 2 : 1);  // the key reached its item
        ASSERT_EQ(ticker.words.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ticker.words[i].word, expected[i].word);
            // Every word within 1 ms after its place on the time line.
            EXPECT_GE(ticker.words[i].ms, expected[i].ms);
            EXPECT_LE(ticker.words[i].ms, expected[i].ms + 1);
        }
        EXPECT_FALSE(f.instrument->waiter().PlaybackBusy());
        EXPECT_FALSE(f.instrument->output().AnySounding());
    }
}

TEST(DemoKeys, IgnoredWhilePlaybackBusy) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showActive());
    f.midi.clear();
    {
    Waiter::Playing busy(f.instrument->waiter());  // as while a playback runs
    for (Qt::Key k : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3}) {
        QSignalSpy spy(k == Qt::Key_F1 ? f.ui->N6 : k == Qt::Key_F2 ? f.ui->N7 : f.ui->N8,
                       &QAction::triggered);
        const int64_t before = f.clock.now;
        QTest::keyClick(f.form.get(), k);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_TRUE(f.midi.sent.empty());
        EXPECT_EQ(f.clock.now, before);
    }
    }
}

}  // namespace
}  // namespace velkaro::testing

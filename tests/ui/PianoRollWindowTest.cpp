// "Нотная лента": the melody drawn as a note roll, read back from the
// view's pixels; clicks on bars and selections in the list going both ways;
// the playhead during F5; zoom, scrolling and fit-all; its keys, names and
// colours. Run on the offscreen platform and, by ctest, on the X server at
// 100 % and at 200 % (QT_SCALE_FACTOR=2).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/PianoRollView.h"
#include "app/PianoRollWindow.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {


constexpr int kRowHeight = PianoRollView::kRowHeight;
constexpr int kKeys = PianoRollView::kKeysWidth;

// The main window with the roll opened from its menu over the melody of
// tests/ui/roll_melody.txt, loaded as F11 loads it; time passes while the
// window's waits sleep.
struct RollFixture : FormFixture {
    RollFixture() {
        make();
        shown = showActive();
        dialogs.answer = QStringLiteral(VELKARO_SOURCE_DIR "/tests/ui/roll_melody.txt");
        ui->txt2->trigger();
        open();
        midi.clear();
        time.reset();
    }
    void open() {
        form->findChild<QAction*>(QStringLiteral("roll1"))->trigger();
        roll = form->findChild<PianoRollWindow*>(QStringLiteral("PianoRoll"));
        ASSERT_NE(roll, nullptr);
        view = roll->findChild<PianoRollView*>(QStringLiteral("rollView"));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(roll));
    }
    const NoteTimeIndex& index() const { return view->index(); }
    QImage grab() const { return view->viewport()->grab().toImage(); }
    int viewWidth() const { return view->viewport()->width(); }
    int viewHeight() const { return view->viewport()->height(); }
    // Scrolls the rows so that a row is in the middle of the view.
    void centerRow(int row) {
        QScrollBar* v = view->verticalScrollBar();
        v->setValue(v->value() + view->RowTop(row) - viewHeight() / 2);
    }
    bool rowInView(int row) const {
        return view->RowTop(row) >= 0 && view->RowTop(row) + kRowHeight <= viewHeight();
    }
    QPoint barPoint(int i) const {
        const int x0 = view->XOf(index().Start(i));
        const int row = index().Row(i) >= NoteTimeIndex::kOutOfRange ? PianoRollView::kMarksRow : index().Row(i);
        return {x0 + std::max(1, (view->XOf(index().End(i)) - x0) / 2), view->RowTop(row) + kRowHeight / 2};
    }

    WaitTimeline time{*this};
    bool shown = false;
    PianoRollWindow* roll = nullptr;
    PianoRollView* view = nullptr;
};

// The colour of logical pixel (x, y) of a grab, at the grab's scale: the
// first device pixel of it.
QColor Pixel(const QImage& image, int x, int y) {
    const double dpr = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr));
}

// WCAG's contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every entry in view is where the index places it, read from the pixels:
// a note's bar covers its row from its start's column up to one column
// before its end's, and no other row of its middle column holds a bar; a
// rest's middle column holds none; marks stand on the row of marks. The
// bars are crisp: along a bar's middle line, device pixel by device pixel,
// there are only the view's own colours, never a blend of them.
void ExpectEntriesWhereTheIndexPlacesThem(const RollFixture& f, int* checked) {
    const QImage image = f.grab();
    const PianoRollView::Colors c = f.view->colors();
    const std::set<QRgb> own = {c.background.rgb(), c.blackRow.rgb(), c.marksRow.rgb(), c.beatLine.rgb(),
                                c.barLine.rgb(), c.octaveLine.rgb(), c.bar.rgb(), c.selectedBar.rgb(),
                                c.mark.rgb(), c.playhead.rgb()};
    const double dpr = image.devicePixelRatio();
    const NoteTimeIndex& index = f.index();
    for (int i = 0; i < index.Count(); ++i) {
        const int x0 = f.view->XOf(index.Start(i)), x1 = f.view->XOf(index.End(i));
        const int row = index.Row(i);
        if (x0 < kKeys || x1 + 1 >= f.viewWidth()) continue;
        SCOPED_TRACE("entry " + std::to_string(i) + " at x " + std::to_string(x0) + ".." + std::to_string(x1));
        if (row == NoteTimeIndex::kRest) {
            for (int r = 0; r < 128; ++r) {
                if (f.rowInView(r) && x1 - x0 >= 3) {
                    EXPECT_NE(Pixel(image, (x0 + x1) / 2, f.view->RowTop(r) + kRowHeight / 2), c.bar) << "row " << r;
                }
            }
            ++*checked;
            continue;
        }
        if (row >= NoteTimeIndex::kOutOfRange) {
            if (!f.rowInView(PianoRollView::kMarksRow)) continue;
            EXPECT_EQ(Pixel(image, x0 + 1, f.view->RowTop(PianoRollView::kMarksRow) + kRowHeight / 2), c.mark);
            ++*checked;
            continue;
        }
        if (!f.rowInView(row)) continue;
        const int y = f.view->RowTop(row) + kRowHeight / 2;
        const int width = std::max(2, x1 - x0 - 1);
        for (int x = x0; x < x0 + width; ++x) EXPECT_EQ(Pixel(image, x, y), c.bar) << "x " << x;
        if (x1 - x0 >= 3) {
            EXPECT_NE(Pixel(image, x0 + width, y), c.bar) << "the gap after the bar";
        }
        for (int r = 0; r < 128; ++r) {
            if (r != row && f.rowInView(r)) {
                EXPECT_NE(Pixel(image, x0 + width / 2, f.view->RowTop(r) + kRowHeight / 2), c.bar) << "row " << r;
            }
        }
        for (int dx = static_cast<int>((x0 - 1) * dpr); dx < static_cast<int>((x0 + width + 1) * dpr); ++dx)
            EXPECT_TRUE(own.count(image.pixel(dx, static_cast<int>(y * dpr)))) << "device x " << dx;
        ++*checked;
    }
}

TEST(PianoRoll, AMelodyLoadedFromATextFileIsDrawnAsBarsAtTheirRowsAndLengths) {
    RollFixture f;
    ASSERT_TRUE(f.shown);
    ASSERT_EQ(f.index().Count(), 31);
    ASSERT_EQ(f.index().TotalLength(), 10250);
    f.roll->resize(900, 520);
    QCoreApplication::processEvents();

    // Columns at known times, at a beat to 100 pixels: the row that holds a
    // bar there (-1: none, a rest; 128: the row of marks).
    struct Column {
        int64_t t;
        int row;
    } columns[] = {{125, 60}, {375, 62}, {1250, 67}, {2600, 69}, {3500, 67}, {4100, -1}, {5500, 64},
                   {7700, 60}, {8500, -1}, {8800, 72}, {9200, 67}, {9300, 128}, {9900, 48}};
    f.view->SetScale(0.2, kKeys);
    for (const Column& col : columns) {
        SCOPED_TRACE("t = " + std::to_string(col.t));
        f.view->ScrollToTime(static_cast<double>(col.t) - 300);
        f.centerRow(col.row < 0 ? 64 : col.row);
        const QImage image = f.grab();
        const int x = f.view->XOf(col.t);
        ASSERT_GE(x, kKeys);
        ASSERT_LT(x, f.viewWidth());
        const PianoRollView::Colors c = f.view->colors();
        for (int r = 0; r <= 128; ++r) {
            if (!f.rowInView(r)) continue;
            const QColor seen = Pixel(image, x, f.view->RowTop(r) + kRowHeight / 2);
            const QColor want = r == 128 ? c.mark : c.bar;
            EXPECT_EQ(seen == want, r == col.row) << "row " << r;
        }
    }

    // Every entry, at three scales and both ends of the rows.
    int checked = 0;
    for (double scale : {0.2, 0.05}) {
        f.view->SetScale(scale, kKeys);
        for (double t = 0; t < 10250; t += (f.viewWidth() - kKeys) / scale / 2) {
            f.view->ScrollToTime(t);
            for (int row : {66, 52, 128}) {
                f.centerRow(row);
                ExpectEntriesWhereTheIndexPlacesThem(f, &checked);
            }
        }
    }
    f.view->FitAll();
    f.centerRow(64);
    ExpectEntriesWhereTheIndexPlacesThem(f, &checked);
    EXPECT_GE(checked, 60);

    // The octaves' C are named at the keys ("ДО5" at note 60): the keys'
    // column there holds the text's colour.
    f.centerRow(60);
    const QImage image = f.grab();
    const PianoRollView::Colors c = f.view->colors();
    int textPixels = 0;
    for (int y = f.view->RowTop(61); y < f.view->RowTop(60) + kRowHeight; ++y)
        for (int x = 0; x < kKeys - 16; ++x)
            if (Contrast(Pixel(image, x, y), c.keys) > 3) ++textPixels;
    EXPECT_GT(textPixels, 10);
}

TEST(PianoRoll, AClickOnTheThirdBarSelectsTheThirdEntryAndFillsTheEditBoxesAsTheListDoes) {
    RollFixture f;
    ASSERT_TRUE(f.shown);
    f.view->SetScale(0.2, kKeys);
    f.view->ScrollToTime(0);
    f.centerRow(64);
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.barPoint(2));
    EXPECT_TRUE(f.prompts.shown.empty());
    EXPECT_EQ(f.form->notes().Selected(), 2);
    EXPECT_EQ(f.form->notes().CurrentEntry(), 2);
    EXPECT_EQ(f.ui->nte->text(), QStringLiteral("64"));
    EXPECT_EQ(f.ui->lng->text(), QStringLiteral("250"));
    EXPECT_EQ(CurrentRow(f.ui->rmbNotes), 2);
    EXPECT_TRUE(CurrentSelected(f.ui->rmbNotes));
    // It sounds as a click in the list sounds it.
    EXPECT_EQ(f.time.events(), (std::vector<Timed>{{0, NoteOn(64)}, {250, NoteOff(64)}}));
    // The bar is shown selected, and screen readers are told which it is.
    EXPECT_EQ(Pixel(f.grab(), f.barPoint(2).x(), f.barPoint(2).y()), f.view->colors().selectedBar);
    EXPECT_EQ(f.view->accessibleDescription(), U("Запись 3 (64(250)): МИ5, 250 мс"));

    // A click beside every bar (on a row no bar takes) selects nothing.
    f.midi.clear();
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, {f.barPoint(2).x(), f.view->RowTop(100) + 2});
    EXPECT_EQ(f.form->notes().Selected(), 2);
    EXPECT_TRUE(f.midi.sent.empty());
}

TEST(PianoRoll, ASelectionInTheListIsShownAndScrolledTo) {
    RollFixture f;
    ASSERT_TRUE(f.shown);
    f.view->SetScale(0.4, kKeys);
    f.view->ScrollToTime(0);
    for (int row : {22, 30, 0}) {
        SCOPED_TRACE(row);
        SetCurrentRow(f.ui->rmbNotes, row);  // as the keys move it
        ASSERT_EQ(f.form->notes().Selected(), row);
        const QPoint p = f.barPoint(row);
        EXPECT_GE(f.view->XOf(f.index().Start(row)), kKeys);
        EXPECT_LE(f.view->XOf(f.index().End(row)), f.viewWidth());
        ASSERT_TRUE(f.rowInView(f.index().Row(row)));
        EXPECT_EQ(Pixel(f.grab(), p.x(), p.y()), f.view->colors().selectedBar);
    }
}

TEST(PianoRoll, FollowsTheListAsItIsRecordedAndEdited) {
    RollFixture f;
    ASSERT_TRUE(f.shown);
    f.view->SetScale(0.2, kKeys);
    // A recorded note: appended, selected, in view at the end.
    f.instrument->melody().AppendEntry("77(300)");
    f.instrument->melody().SelectLastEntry();
    ASSERT_EQ(f.index().Count(), 32);
    EXPECT_EQ(f.index().Start(31), 10250);
    EXPECT_EQ(Pixel(f.grab(), f.barPoint(31).x(), f.barPoint(31).y()), f.view->colors().selectedBar);
    // Deleted again (Del in the list): the last bar left is the 48's.
    f.form->notes().SetCurrentEntry(31);
    f.ui->N11->trigger();
    ASSERT_EQ(f.index().Count(), 31);
    EXPECT_EQ(f.index().TotalLength(), 10250);
    // Equalized: every entry 100 long.
    f.ui->lng->setText(QStringLiteral("100"));
    f.ui->N34->trigger();
    EXPECT_EQ(f.index().TotalLength(), 100 * 30);  // the unread entry stays unread: no length
    int checked = 0;
    f.view->FitAll();
    f.centerRow(64);
    ExpectEntriesWhereTheIndexPlacesThem(f, &checked);
    EXPECT_GT(checked, 20);
    // Cleared: no bar is left.
    f.ui->N10->trigger();
    ASSERT_EQ(f.index().Count(), 0);
    const QImage image = f.grab();
    const QColor bar = f.view->colors().bar;
    for (int y = 0; y < f.viewHeight(); y += 2)
        for (int x = kKeys; x < f.viewWidth(); x += 2) ASSERT_NE(Pixel(image, x, y), bar) << x << "," << y;
    // Undone: the equalized melody is back, bar for bar; redone: gone again.
    QAction* undo = f.form->findChild<QAction*>(QStringLiteral("undo1"));
    QAction* redo = f.form->findChild<QAction*>(QStringLiteral("redo1"));
    ASSERT_TRUE(undo && redo);
    undo->trigger();
    ASSERT_EQ(f.index().Count(), 31);
    EXPECT_EQ(f.index().TotalLength(), 100 * 30);
    f.view->FitAll();
    f.centerRow(64);
    checked = 0;
    ExpectEntriesWhereTheIndexPlacesThem(f, &checked);
    EXPECT_GT(checked, 20);
    redo->trigger();
    ASSERT_EQ(f.index().Count(), 0);
}

TEST(PianoRoll, DuringF5ThePlayheadIsOverTheSoundingEntryAndF4StopsIt) {
    RollFixture f;
    ASSERT_TRUE(f.shown);
    f.view->SetScale(0.2, kKeys);
    f.view->ScrollToTime(0);
    f.centerRow(64);
    f.roll->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.roll));
    // At the middle of each entry that lasts: the playhead is over it, the
    // view has it in sight, and the on-screen key of its note is down.
    int seen = 0;
    const NoteTimeIndex& index = f.index();
    for (int i = 0; i < 29; ++i) {
        if (index.Length(i) < 50) continue;
        f.time.at(index.Start(i) + index.Length(i) / 2, [&f, &seen, &index] {
            const int64_t t = f.time.elapsedMs();
            const int k = index.FirstEndingFrom(t + 1);
            SCOPED_TRACE("at " + std::to_string(t) + " ms, entry " + std::to_string(k));
            const std::optional<int> x = f.view->PlayheadX();
            ASSERT_TRUE(x.has_value());
            EXPECT_GE(*x, f.view->XOf(index.Start(k)));
            EXPECT_LT(*x, f.view->XOf(index.End(k)));
            EXPECT_GE(*x, kKeys);
            EXPECT_LT(*x, f.viewWidth());
            EXPECT_EQ(Pixel(f.grab(), *x, 2), f.view->colors().playhead);
            const int note = index.Row(k);
            for (KeyPanel* panel : f.ui->Panels) {
                if (f.instrument->keys().KeyNote[static_cast<size_t>(panel->tag())] == note) {
                    EXPECT_FALSE(panel->isRaised()) << "the key of " << note;
                }
            }
            if (k == 22 && qEnvironmentVariableIsSet("VELKARO_ROLL_SCREENSHOT")) {
                f.form->notes().Select(21);  // as the list shows a selection
                QCoreApplication::processEvents();
                f.roll->grab().save(qEnvironmentVariable("VELKARO_ROLL_SCREENSHOT"));
            }
            ++seen;
        });
    }
    QTest::keyClick(f.roll, Qt::Key_F5);
    EXPECT_EQ(seen, 29);
    // The playback ends at the entry the parse rule does not read.
    EXPECT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_FALSE(f.view->PlayheadX().has_value());

    // F4 in the roll stops the playback and the playhead.
    f.prompts.shown.clear();
    f.time.reset();
    f.time.at(1200, [&f] { QTest::keyClick(f.roll, Qt::Key_F4); });
    QTest::keyClick(f.roll, Qt::Key_F5);
    EXPECT_LT(f.time.elapsedMs(), 1300);
    EXPECT_FALSE(f.view->PlayheadX().has_value());
    EXPECT_TRUE(f.prompts.shown.empty());
}

void Wheel(PianoRollView* view, QPoint at, int notches, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, view->viewport()->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &event);
}

TEST(PianoRoll, ZoomScrollAndFitAll) {
    RollFixture f;
    ASSERT_TRUE(f.shown);
    PianoRollView* v = f.view;
    v->SetScale(0.2, kKeys);
    v->ScrollToTime(1000);
    // Ctrl+wheel zooms about the pointer.
    const double under = v->TimeAt(300);
    Wheel(v, {300, 50}, 1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v->Scale(), 0.2 * PianoRollView::kZoomStep);
    EXPECT_NEAR(v->TimeAt(300), under, 1e-6);
    Wheel(v, {300, 50}, -2, Qt::ControlModifier);
    EXPECT_NEAR(v->Scale(), 0.2 / PianoRollView::kZoomStep, 1e-12);
    // The wheel alone scrolls in time; the scroll bar goes to the end.
    const double left = v->LeftTime();
    Wheel(v, {300, 50}, -1, {});
    EXPECT_GT(v->LeftTime(), left);
    v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->maximum());
    EXPECT_LE(v->XOf(f.index().TotalLength()), f.viewWidth());
    EXPECT_GT(v->XOf(f.index().TotalLength()), kKeys);
    // End: the melody's last entry at the right.
    v->setFocus();
    QTest::keyClick(v, Qt::Key_End);
    EXPECT_LE(v->XOf(f.index().TotalLength()), f.viewWidth());
    EXPECT_GT(v->XOf(f.index().TotalLength()), f.viewWidth() - 40);
    QTest::keyClick(v, Qt::Key_Home);
    EXPECT_EQ(v->XOf(0), kKeys);

    // The keys, none of them a note key, and the buttons.
    v->SetScale(0.2, kKeys);
    f.roll->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.roll));
    struct Key {
        QKeyCombination key;
        double factor;
    } keys[] = {{Qt::Key_Equal, PianoRollView::kZoomStep},
                {Qt::CTRL | Qt::Key_Down, 1 / PianoRollView::kZoomStep},
                {Qt::CTRL | Qt::Key_Up, PianoRollView::kZoomStep},
                {Qt::KeypadModifier | Qt::Key_Minus, 1 / PianoRollView::kZoomStep},
                {Qt::KeypadModifier | Qt::Key_Plus, PianoRollView::kZoomStep}};
    for (const Key& k : keys) {
        const double before = v->Scale();
        QTest::keyClick(QApplication::focusWidget(), k.key.key(), k.key.keyboardModifiers());
        EXPECT_NEAR(v->Scale(), before * k.factor, 1e-12) << QKeySequence(k.key).toString().toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(v->XOf(0), kKeys);
    EXPECT_LE(v->XOf(f.index().TotalLength()), f.viewWidth());
    EXPECT_GT(v->XOf(f.index().TotalLength()), f.viewWidth() / 2);
    // Fit-all is as far out as it goes; the largest scale is as far in.
    f.roll->findChild<QPushButton*>(QStringLiteral("rollZoomOut"))->click();
    EXPECT_EQ(v->XOf(0), kKeys);
    EXPECT_LE(v->XOf(f.index().TotalLength()), f.viewWidth());
    for (int i = 0; i < 30; ++i) f.roll->findChild<QPushButton*>(QStringLiteral("rollZoomIn"))->click();
    EXPECT_DOUBLE_EQ(v->Scale(), PianoRollView::kLargestScale);
    f.roll->findChild<QPushButton*>(QStringLiteral("rollFitAll"))->click();
    EXPECT_EQ(v->XOf(0), kKeys);
    // None of the roll's keys sounded a note.
    EXPECT_TRUE(f.midi.sent.empty());
}

TEST(PianoRoll, ItsWindowIsNamedReachedWithTheKeysAndKeepsItsPlace) {
    RollFixture f;
    ASSERT_TRUE(f.shown);
    QMenu* view1 = f.form->findChild<QMenu*>(QStringLiteral("view1"));
    ASSERT_NE(view1, nullptr);
    EXPECT_EQ(view1->title(), U("Вид"));
    QAction* roll1 = f.form->findChild<QAction*>(QStringLiteral("roll1"));
    EXPECT_EQ(roll1->text(), U("Нотная лента"));
    EXPECT_EQ(roll1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F12));
    EXPECT_EQ(f.roll->windowTitle(), U("Нотная лента"));

    // Named for screen readers: the roll, its scroll bars and its buttons.
    const auto name = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a ? a->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(name(f.view), U("Ноты мелодии"));
    EXPECT_FALSE(f.view->whatsThis().isEmpty());
    EXPECT_EQ(name(f.view->horizontalScrollBar()), U("Прокрутка по времени"));
    EXPECT_EQ(name(f.view->verticalScrollBar()), U("Прокрутка по высоте"));
    for (const char* b : {"rollZoomOut", "rollZoomIn", "rollFitAll"})
        EXPECT_FALSE(name(f.roll->findChild<QPushButton*>(QString::fromLatin1(b))).isEmpty()) << b;

    // Tab goes from the roll through the buttons and back.
    f.roll->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.roll));
    EXPECT_EQ(QApplication::focusWidget(), f.view);
    std::vector<QString> focused;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focused.push_back(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(focused, (std::vector<QString>{QStringLiteral("rollZoomOut"), QStringLiteral("rollZoomIn"),
                                             QStringLiteral("rollFitAll"), QStringLiteral("rollView")}));

    // Closed and opened again, it is the same window, of the same size.
    f.roll->resize(640, 360);
    QCoreApplication::processEvents();
    const QSize size = f.roll->size();
    PianoRollWindow* first = f.roll;
    f.roll->close();
    EXPECT_FALSE(first->isVisible());
    f.open();
    EXPECT_EQ(f.roll, first);
    EXPECT_TRUE(f.roll->isVisible());
    EXPECT_EQ(f.roll->size(), size);
}

TEST(PianoRoll, IsReadableWithADarkPalette) {
    RollFixture f;
    ASSERT_TRUE(f.shown);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    f.roll->setPalette(dark);
    const PianoRollView::Colors c = f.view->colors();
    EXPECT_EQ(c.background, QColor(30, 30, 30));
    EXPECT_GE(Contrast(c.bar, c.background), 3.0);
    EXPECT_GE(Contrast(c.selectedBar, c.background), 7.0);
    EXPECT_GE(Contrast(c.selectedBar, c.bar), 3.0);
    EXPECT_GE(Contrast(c.mark, c.background), 3.0);
    EXPECT_GE(Contrast(c.playhead, c.background), 3.0);
    EXPECT_GE(Contrast(c.keyText, c.keys), 4.5);
    EXPECT_GT(Contrast(c.beatLine, c.background), 1.1);
    EXPECT_GT(Contrast(c.barLine, c.background), Contrast(c.beatLine, c.background));
    f.view->SetScale(0.2, kKeys);
    f.view->ScrollToTime(0);
    f.centerRow(64);
    const QImage image = f.grab();
    EXPECT_EQ(Pixel(image, f.barPoint(0).x(), f.barPoint(0).y()), c.bar);
    EXPECT_EQ(Pixel(image, kKeys + 10, f.view->RowTop(72) + 3), c.background);
}

}  // namespace
}  // namespace velkaro::testing

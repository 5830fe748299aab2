// The on-screen keys played with the mouse, and the instrument list. Mouse
// input reaches the window the way the window system delivers it: at a
// point of the window, routed by Qt to the widget under the pointer, or to
// the widget that holds the implicit grab of a pressed button.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include "app/KeyPanel.h"
#include "app/SimpleCombo.h"
#include "app/Texts.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

constexpr int kVkZ = 90;
constexpr int kVkQ = 81;

uint32_t NoteOn(int note) { return 0x7F0090u | (static_cast<uint32_t>(note) << 8); }
uint32_t NoteOff(int note) { return 0x90u | (static_cast<uint32_t>(note) << 8); }
uint32_t ProgramChange(int program) { return 0xC0u | (static_cast<uint32_t>(program) << 8); }

bool IsProgramChange(uint32_t word) { return (word & 0xF0u) == 0xC0u; }

// The window over the fakes, shown, with its keyboard loop running, and the
// mouse and the list as the user works them.
struct MouseFixture : FormFixture {
    // devices: the product names of the output devices.
    explicit MouseFixture(bool active = false,
                          std::vector<std::optional<std::string>> devices = {"Test Synth"}) {
        midi.names = std::move(devices);
        make();
        ok = active ? showActive() : showAndStartLoop();
        midi.clear();
    }
    bool ok = false;

    QWindow* window() { return form->windowHandle(); }
    KeyPanel* panel(int n) { return ui->Panels[static_cast<size_t>(n - 1)]; }
    QPoint at(QWidget* w, QPoint p) { return w->mapTo(form.get(), p); }
    // A point on the key that no other key covers (the black keys lie over
    // the upper part of the white ones).
    QPoint onKey(KeyPanel* p) { return at(p, QPoint(p->width() / 2, p->height() - 10)); }

    void press(KeyPanel* p, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(window(), b, {}, onKey(p));
    }
    void release(KeyPanel* p, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(window(), b, {}, onKey(p));
    }

    void recordOn() {
        ui->N4->trigger();
        ASSERT_TRUE(instrument->recorder().RecordingOn());
    }
    QStringList entries() const {
        QStringList e;
        for (int i = 0; i < RowCount(ui->rmbNotes); ++i) e << RowText(ui->rmbNotes, i);
        return e;
    }

    QListWidget* list() { return ui->Instruments->list(); }
    QPoint onEntry(int row) {
        QListWidgetItem* item = list()->item(row);
        list()->scrollToItem(item);
        return at(list()->viewport(), list()->visualItemRect(item).center());
    }
    void clickEntry(int row) { QTest::mouseClick(window(), Qt::LeftButton, {}, onEntry(row)); }
    void doubleClickEntry(int row) {
        QTest::mouseDClick(window(), Qt::LeftButton, {}, onEntry(row));
    }
    std::vector<uint32_t> programChanges() const {
        std::vector<uint32_t> w;
        for (uint32_t word : midi.words())
            if (IsProgramChange(word)) w.push_back(word);
        return w;
    }
};

// While it lives, Qt Test's warning about a pointer outside the window is
// not printed: the test means to put it there.
class OutsideWindowWarningMuted {
public:
    OutsideWindowWarningMuted() { previous_ = qInstallMessageHandler(&Handle); }
    ~OutsideWindowWarningMuted() { qInstallMessageHandler(previous_); }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
        if (msg.contains(QStringLiteral("outside target window"))) return;
        if (previous_) previous_(type, ctx, msg);
    }
    static inline QtMessageHandler previous_ = nullptr;
};

const char* ButtonName(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return "left";
        case Qt::RightButton: return "right";
        case Qt::MiddleButton: return "middle";
        default: return "other";
    }
}

// --- Mouse presses and releases ------------------------------------------------

struct ClickRow {
    int panel;  // PanelN
    Qt::MouseButton button;
    int vk;
    int note;  // at octave 5
};

TEST(MouseKeys, AnyButtonPlaysTheKeyAndTheLoopSilencesItAfterTheRelease) {
    const ClickRow rows[] = {
        {8, Qt::LeftButton, kVkZ, 60},   {8, Qt::RightButton, kVkZ, 60},
        {8, Qt::MiddleButton, kVkZ, 60}, {27, Qt::RightButton, 83, 61},
        {1, Qt::LeftButton, kVkQ, 48},   {36, Qt::MiddleButton, 189, 82},
        {21, Qt::LeftButton, 219, 83},
    };
    for (const ClickRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "Panel" << row.panel << " " << ButtonName(row.button));
        MouseFixture f;
        ASSERT_TRUE(f.ok);
        f.recordOn();
        KeyPanel* key = f.panel(row.panel);

        f.press(key, row.button);
        EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{NoteOn(row.note)});
        EXPECT_FALSE(key->isRaised());
        EXPECT_TRUE(f.instrument->keys().KeyMouseHeld[row.vk]);
        // While the button is down the loop leaves the key alone.
        f.pass();
        f.pass();
        EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{NoteOn(row.note)});
        EXPECT_FALSE(key->isRaised());

        f.clock.AdvanceMs(250);
        f.release(key, row.button);
        EXPECT_TRUE(key->isRaised());
        EXPECT_FALSE(f.instrument->keys().KeyMouseHeld[row.vk]);
        // The release itself sends no note-off...
        EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{NoteOn(row.note)});
        EXPECT_EQ(f.entries(), QStringList{QStringLiteral("%1(250)").arg(row.note)});
        EXPECT_EQ(CurrentRow(f.ui->rmbNotes), 0);
        // ...the loop's next pass does, once.
        f.pass();
        f.pass();
        EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{NoteOn(row.note), NoteOff(row.note)}));
        EXPECT_EQ(f.entries().size(), 1);
    }
}

TEST(MouseKeys, EachReleaseWhileRecordingAppendsItsEntryAndSelectsIt) {
    MouseFixture f;
    ASSERT_TRUE(f.ok);
    f.recordOn();
    f.form->notes().Append("-1(100)");
    SetCurrentRow(f.ui->rmbNotes, 0);
    const struct {
        int panel;
        int heldMs;
        const char* entry;
    } clicks[] = {{8, 250, "60(250)"}, {9, 1, "62(1)"}, {22, 0, "49(0)"}, {8, 1999, "60(1999)"}};
    QStringList expected{QStringLiteral("-1(100)")};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.entry);
        f.press(f.panel(click.panel));
        f.pass();
        f.clock.AdvanceMs(click.heldMs);
        f.release(f.panel(click.panel));
        expected << QString::fromLatin1(click.entry);
        EXPECT_EQ(f.entries(), expected);
        EXPECT_EQ(CurrentRow(f.ui->rmbNotes), expected.size() - 1);
        EXPECT_TRUE(CurrentSelected(f.ui->rmbNotes));
        f.pass();
        f.clock.AdvanceMs(40);
    }
}

TEST(MouseKeys, AQuickSecondClickPlaysAgainLikeTheFirst) {
    MouseFixture f;
    ASSERT_TRUE(f.ok);
    f.recordOn();
    // The window system makes the second press of a double click a
    // double-click event; it is a press all the same.
    QTest::mouseDClick(f.window(), Qt::LeftButton, {}, f.onKey(f.panel(8)));
    EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{NoteOn(60), NoteOn(60)}));
    EXPECT_EQ(f.entries(), (QStringList{QStringLiteral("60(0)"), QStringLiteral("60(0)")}));
    EXPECT_TRUE(f.panel(8)->isRaised());
    EXPECT_FALSE(f.instrument->keys().KeyMouseHeld[kVkZ]);
    f.pass();
    EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{NoteOn(60), NoteOn(60), NoteOff(60)}));
}

struct OffRow {
    int entries;       // in the list before the click
    int selectedFrom;  // the selection before the click
    int selectedTo;    // after the release
};

TEST(MouseKeys, WithRecordingOffTheReleaseSelectsTheLastEntryAndAddsNone) {
    const OffRow rows[] = {{3, 0, 2}, {3, -1, 2}, {1, 0, 0}, {0, -1, -1}};
    for (const OffRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.entries << " entries, selected " << row.selectedFrom);
        MouseFixture f;
        ASSERT_TRUE(f.ok);
        ASSERT_FALSE(f.instrument->recorder().RecordingOn());
        for (int i = 0; i < row.entries; ++i)
            f.form->notes().Append(std::to_string(60 + i) + "(100)");
        SetCurrentRow(f.ui->rmbNotes, row.selectedFrom);

        f.press(f.panel(8));
        EXPECT_EQ(CurrentRow(f.ui->rmbNotes), row.selectedFrom);  // the press selects nothing
        f.clock.AdvanceMs(300);
        f.release(f.panel(8));
        EXPECT_EQ(RowCount(f.ui->rmbNotes), row.entries);
        EXPECT_EQ(CurrentRow(f.ui->rmbNotes), row.selectedTo);
        f.pass();
        EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{NoteOn(60), NoteOff(60)}));
    }
}

enum class ReleaseAt { OtherKey, OctaveSlider, NoteList, MenuBar, OutsideTheWindow };

TEST(MouseKeys, ReleaseWithThePointerOffTheKeyStillEndsThatKey) {
    const ReleaseAt rows[] = {ReleaseAt::OtherKey, ReleaseAt::OctaveSlider, ReleaseAt::NoteList,
                              ReleaseAt::MenuBar, ReleaseAt::OutsideTheWindow};
    for (ReleaseAt where : rows) {
        SCOPED_TRACE(static_cast<int>(where));
        MouseFixture f;
        ASSERT_TRUE(f.ok);
        f.recordOn();
        KeyPanel* pressed = f.panel(8);  // "Z"
        KeyPanel* other = f.panel(9);    // "X"

        QPoint point;
        switch (where) {
            case ReleaseAt::OtherKey: point = f.onKey(other); break;
            case ReleaseAt::OctaveSlider: point = f.at(f.ui->TrackBar1, {300, 10}); break;
            case ReleaseAt::NoteList: point = f.at(f.ui->rmbNotes->viewport(), {20, 20}); break;
            case ReleaseAt::MenuBar: point = f.at(f.form->menuBar(), {400, 5}); break;
            case ReleaseAt::OutsideTheWindow:
                point = QPoint(f.form->width() + 40, f.form->height() + 40);
                break;
        }

        f.press(pressed);
        f.pass();
        f.clock.AdvanceMs(120);
        OutsideWindowWarningMuted muted;
        // The pointer leaves the key with the button held, then the button
        // comes up where the pointer is now.
        QTest::mouseMove(f.window(), point);
        f.pass();
        f.clock.AdvanceMs(80);
        QTest::mouseRelease(f.window(), Qt::LeftButton, {}, point);

        EXPECT_TRUE(pressed->isRaised());
        EXPECT_FALSE(f.instrument->keys().KeyMouseHeld[kVkZ]);
        EXPECT_EQ(f.entries(), QStringList{QStringLiteral("60(200)")});
        // Nothing reached the key under the pointer.
        EXPECT_TRUE(other->isRaised());
        EXPECT_FALSE(f.instrument->keys().KeyMouseHeld[88]);
        f.pass();
        EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{NoteOn(60), NoteOff(60)}));
        EXPECT_FALSE(f.instrument->output().AnySounding());
    }
}

// --- The mouse and the PC key on one key -------------------------------------------

enum class Actor { Mouse, PcKey };
struct Step {
    int atMs;
    Actor actor;
    bool down;
};
struct OverlapRow {
    const char* name;
    Step steps[4];
    QStringList entries;  // in the order the releases came
};

// Each step is followed by a pass of the loop, as the event loop runs one
// after every message. The note sounds until the later of the two releases.
TEST(MouseKeys, MouseAndPcKeyOnOneKeyEachRecordTheirOwnHeldTime) {
    const OverlapRow rows[] = {
        {"pc key, mouse inside it",
         {{0, Actor::PcKey, true}, {100, Actor::Mouse, true}, {300, Actor::Mouse, false},
          {600, Actor::PcKey, false}},
         {"60(200)", "60(600)"}},
        {"mouse, pc key inside it",
         {{0, Actor::Mouse, true}, {100, Actor::PcKey, true}, {300, Actor::PcKey, false},
          {600, Actor::Mouse, false}},
         {"60(200)", "60(600)"}},
        {"pc key first, mouse up last",
         {{0, Actor::PcKey, true}, {100, Actor::Mouse, true}, {300, Actor::PcKey, false},
          {600, Actor::Mouse, false}},
         {"60(300)", "60(500)"}},
        {"mouse first, pc key up last",
         {{0, Actor::Mouse, true}, {100, Actor::PcKey, true}, {300, Actor::Mouse, false},
          {600, Actor::PcKey, false}},
         {"60(300)", "60(500)"}},
    };
    for (const OverlapRow& row : rows) {
        SCOPED_TRACE(row.name);
        MouseFixture f;
        ASSERT_TRUE(f.ok);
        f.recordOn();
        KeyPanel* z = f.panel(8);
        int now = 0;
        for (size_t i = 0; i < 4; ++i) {
            const Step& s = row.steps[i];
            SCOPED_TRACE(i);
            f.clock.AdvanceMs(s.atMs - now);
            now = s.atMs;
            if (s.actor == Actor::Mouse)
                s.down ? f.press(z) : f.release(z);
            else
                s.down ? f.source.Press(kVkZ) : f.source.Release(kVkZ);
            f.pass();
            f.pass();
            // Two note-ons (one from each path), and no note-off until both
            // have let go.
            const std::vector<uint32_t> ons(i == 0 ? 1 : 2, NoteOn(60));
            if (i < 3) {
                EXPECT_EQ(f.midi.words(), ons);
                EXPECT_TRUE(f.instrument->output().IsSounding(60));
            }
        }
        EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{NoteOn(60), NoteOn(60), NoteOff(60)}));
        EXPECT_EQ(f.entries(), row.entries);
        EXPECT_TRUE(z->isRaised());
    }
}

// --- The octave changed while the mouse holds a key -----------------------------------

struct OctaveRow {
    int octave;
    int newNote;           // of "Z" at the new octave
    bool carriedByUpKey;   // some other key, up, now carries note 60
};

// Rebuilding the key map forgets that the mouse holds the key: from the next
// pass the key counts as up although the button is down. The note its press
// started is let go then, whether or not another key now carries it, so no
// note is left sounding; the later release records the new note with the
// whole held time.
TEST(MouseKeys, OctaveChangeWhileHeldEndsThePressedNoteAndTheReleaseRecordsTheNewNote) {
    const OctaveRow rows[] = {{6, 72, true}, {4, 48, true}, {8, 96, false}, {1, 12, false}};
    for (const OctaveRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "octave " << row.octave
                                          << (row.carriedByUpKey ? ", 60 on an up key" : ""));
        MouseFixture f;
        ASSERT_TRUE(f.ok);
        f.recordOn();
        KeyPanel* z = f.panel(8);
        f.press(z);
        f.pass();
        f.clock.AdvanceMs(100);

        f.ui->TrackBar1->setValue(row.octave);
        ASSERT_EQ(f.instrument->keys().KeyNote[kVkZ], row.newNote);
        EXPECT_FALSE(f.instrument->keys().KeyMouseHeld[kVkZ]);
        EXPECT_FALSE(z->isRaised());  // until the loop's next pass
        f.pass();
        EXPECT_TRUE(z->isRaised());
        const std::vector<uint32_t> expected{NoteOn(60), NoteOff(60)};
        EXPECT_EQ(f.midi.words(), expected);
        EXPECT_FALSE(f.instrument->output().AnySounding());

        f.clock.AdvanceMs(300);
        f.release(z);
        EXPECT_EQ(f.entries(), QStringList{QStringLiteral("%1(400)").arg(row.newNote)});
        f.pass();
        EXPECT_EQ(f.midi.words(), expected);  // the new note never sounded
        EXPECT_TRUE(z->isRaised());
    }
}

// --- Focus and look --------------------------------------------------------------------

TEST(MouseKeys, NeitherPressNorReleaseMovesTheFocus) {
    MouseFixture f(true);
    ASSERT_TRUE(f.ok);
    f.recordOn();
    QWidget* holders[] = {f.ui->rmbNotes, f.ui->TrackBar2, f.ui->nte,
                          f.ui->Instruments->editor(), f.ui->Button1, f.ui->TrackBar1};
    for (QWidget* holder : holders) {
        SCOPED_TRACE(holder->objectName().toStdString());
        holder->setFocus();
        ASSERT_TRUE(holder->hasFocus());
        f.midi.clear();
        f.press(f.panel(27));
        EXPECT_TRUE(holder->hasFocus());
        f.pass();
        EXPECT_TRUE(holder->hasFocus());
        f.release(f.panel(27));
        EXPECT_TRUE(holder->hasFocus());
        f.pass();
        EXPECT_TRUE(holder->hasFocus());
        // The mouse plays whatever holds the focus.
        EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{NoteOn(61), NoteOff(61)}));
    }
}

enum class PressedBy { Mouse, PcKey };

TEST(MouseKeys, APressedKeyIsDrawnSunken) {
    const struct {
        int panel;
        int vk;
        PressedBy by;
    } rows[] = {{8, kVkZ, PressedBy::Mouse},
                {8, kVkZ, PressedBy::PcKey},
                {27, 83, PressedBy::Mouse},
                {27, 83, PressedBy::PcKey}};
    const QColor highlight(255, 255, 255), shadow(128, 128, 128);
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "Panel" << row.panel << (row.by == PressedBy::Mouse ? " mouse" : " pc key"));
        MouseFixture f;
        ASSERT_TRUE(f.ok);
        KeyPanel* key = f.panel(row.panel);
        const auto edges = [&] {
            const QImage img = key->grab().toImage();
            const int x = key->width() / 2;
            return std::pair{QColor(img.pixel(x, 0)), QColor(img.pixel(x, key->height() - 1))};
        };
        EXPECT_EQ(edges(), std::pair(highlight, shadow));

        if (row.by == PressedBy::Mouse)
            f.press(key);
        else
            f.source.Press(row.vk);
        f.pass();
        EXPECT_EQ(edges(), std::pair(shadow, highlight));

        if (row.by == PressedBy::Mouse)
            f.release(key);
        else
            f.source.Release(row.vk);
        f.pass();
        EXPECT_EQ(edges(), std::pair(highlight, shadow));
    }
}

// --- The instrument list ------------------------------------------------------------------

TEST(Instruments, HoldsTheProgramNamesWithEntryZeroSelectedAndSendsNoProgramAtStart) {
    FormFixture f;
    f.make();
    ASSERT_TRUE(f.showAndStartLoop());
    SimpleCombo* list = f.ui->Instruments;
    ASSERT_EQ(list->count(), 128);
    // The first entry of every group of eight, and a few more: a missing or
    // doubled name shifts one of them.
    const struct {
        int program;
        const char* name;
    } rows[] = {{0, "Фортепиано"},      {8, "Челеста"},           {16, "Орган"},
                {24, "Гитара (нейлоновые струны)"}, {25, "Гитара (стальные струны)"},
                {32, "Бас-гитара"},       {40, "Скрипка"},          {48, "Струнные 1"},
                {56, "Труба"},            {64, "Сопрановый саксофон"}, {72, "Флейта пикколо"},
                {73, "Флейта"},           {80, "Соло-гитара (прямоугольная волна)"},
                {88, "Синтезаторный звук нью-эйдж"}, {96, "Дождь"}, {103, "SciFi"},
                {104, "Ситар"},           {112, "Звенящий колокольчик"},
                {119, "Реверсивная тарелка (запись в обратную сторону)"},
                {120, "Шум гитарных ладов"}, {127, "Выстрел"}};
    for (const auto& row : rows) EXPECT_EQ(list->itemText(row.program), U(row.name)) << row.program;
    QStringList all;
    for (int i = 0; i < list->count(); ++i) all << list->itemText(i);
    all.removeDuplicates();
    EXPECT_EQ(all.size(), 128);

    EXPECT_EQ(list->itemIndex(), 0);
    EXPECT_EQ(list->text(), U("Фортепиано"));
    f.pass();
    QCoreApplication::processEvents();
    for (uint32_t word : f.midi.words()) EXPECT_FALSE(IsProgramChange(word)) << std::hex << word;
}

struct EntryClickRow {
    int entry;
    bool twice;  // a double click
};

TEST(Instruments, ChoosingWithTheMouseSendsTheProgramAndGivesTheKeysBackAtOnce) {
    // Entry 25 sends the word 0x19C0.
    // Entry 0 is the one already selected at start: choosing it still counts.
    const EntryClickRow rows[] = {{25, false}, {73, false}, {127, false}, {0, false},
                                  {30, true}, {0, true}};
    for (const EntryClickRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "entry " << row.entry << (row.twice ? " double" : ""));
        MouseFixture f(true);
        ASSERT_TRUE(f.ok);
        f.ui->rmbNotes->setFocus();
        row.twice ? f.doubleClickEntry(row.entry) : f.clickEntry(row.entry);

        EXPECT_EQ(f.ui->Instruments->itemIndex(), row.entry);
        EXPECT_EQ(f.ui->Instruments->text(), f.ui->Instruments->itemText(row.entry));
        EXPECT_TRUE(f.ui->TrackBar1->hasFocus());
        EXPECT_FALSE(f.form->EditorsFocused());
        // The choice sends its program change (a double click may repeat
        // it); nothing else.
        const std::vector<uint32_t> words = f.midi.words();
        EXPECT_FALSE(words.empty());
        if (!row.twice) {
            EXPECT_EQ(words.size(), 1u);
        }
        for (uint32_t w : words) EXPECT_EQ(w, ProgramChange(row.entry)) << std::hex << w;

        // The PC keyboard plays at once with the new instrument.
        f.midi.clear();
        f.source.Press(kVkZ);
        f.pass();
        EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{NoteOn(60)});
        f.source.Release(kVkZ);
        f.pass();
    }
}

struct ArrowRow {
    Qt::Key key;
    int from;
    int to;
};

TEST(Instruments, ChoosingWithTheArrowKeysSendsTheProgramAndMovesTheFocus) {
    const ArrowRow rows[] = {{Qt::Key_Down, 0, 1}, {Qt::Key_Down, 25, 26}, {Qt::Key_Up, 25, 24},
                             {Qt::Key_Up, 127, 126}, {Qt::Key_Down, 126, 127}};
    for (const ArrowRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.from << " -> " << row.to);
        MouseFixture f(true);
        ASSERT_TRUE(f.ok);
        f.ui->Instruments->setItemIndex(row.from);
        QLineEdit* edit = f.ui->Instruments->editor();
        edit->setFocus();
        ASSERT_TRUE(f.form->EditorsFocused());
        f.midi.clear();

        QTest::keyClick(edit, row.key);
        EXPECT_EQ(f.ui->Instruments->itemIndex(), row.to);
        EXPECT_EQ(f.ui->Instruments->text(), f.ui->Instruments->itemText(row.to));
        EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{ProgramChange(row.to)});
        EXPECT_TRUE(f.ui->TrackBar1->hasFocus());
        EXPECT_EQ(f.instrument->keys().CurrentOctave, 5);  // the key went to the list, not the slider
    }
}

TEST(Instruments, TypingInTheEditLineResendsTheSelectedProgramAndKeepsTheFocus) {
    MouseFixture f(true);
    ASSERT_TRUE(f.ok);
    f.ui->Instruments->setItemIndex(73);
    QLineEdit* edit = f.ui->Instruments->editor();
    edit->setFocus();
    f.midi.clear();
    QTest::keyClicks(edit, QStringLiteral("ab"));
    EXPECT_EQ(f.midi.words(), (std::vector<uint32_t>{ProgramChange(73), ProgramChange(73)}));
    EXPECT_TRUE(edit->hasFocus());
    // While the list has the focus the PC keyboard plays nothing.
    f.midi.clear();
    f.source.Press(kVkZ);
    f.pass();
    EXPECT_TRUE(f.midi.sent.empty());
}

TEST(Instruments, DeviceSwitchResendsTheChosenProgramToTheNewDevice) {
    MouseFixture f(true, {"Synth A", "Port B"});
    ASSERT_TRUE(f.ok);
    f.clickEntry(73);
    ASSERT_EQ(f.ui->Instruments->itemIndex(), 73);
    f.midi.clear();

    f.ui->DeviceItems[2]->trigger();  // "Port B", device 1
    EXPECT_EQ(f.midi.log, (std::vector<std::string>{"close 0", "open 1"}));
    EXPECT_EQ(f.midi.sent, (std::vector<SentWord>{{1, ProgramChange(73)}}));
    f.ui->DeviceItems[0]->trigger();  // the mapper
    EXPECT_EQ(f.midi.sent, (std::vector<SentWord>{{1, ProgramChange(73)}, {-1, ProgramChange(73)}}));
}

enum class NoSelectionPath { DeviceSwitch, EditLineTyping, ChangeHandler };

TEST(Instruments, WithNoSelectionNoProgramChangeIsSent) {
    const NoSelectionPath rows[] = {NoSelectionPath::DeviceSwitch, NoSelectionPath::EditLineTyping,
                                    NoSelectionPath::ChangeHandler};
    for (NoSelectionPath path : rows) {
        SCOPED_TRACE(static_cast<int>(path));
        MouseFixture f(true);
        ASSERT_TRUE(f.ok);
        f.ui->Instruments->setItemIndex(-1);
        ASSERT_EQ(f.ui->Instruments->itemIndex(), -1);
        f.midi.clear();
        switch (path) {
            case NoSelectionPath::DeviceSwitch:
                f.ui->DeviceItems[0]->trigger();
                EXPECT_EQ(f.midi.log, (std::vector<std::string>{"close 0", "open -1"}));
                break;
            case NoSelectionPath::EditLineTyping:
                f.ui->Instruments->editor()->setFocus();
                QTest::keyClicks(f.ui->Instruments->editor(), QStringLiteral("x"));
                break;
            case NoSelectionPath::ChangeHandler:
                f.form->InstrumentsChange();
                break;
        }
        EXPECT_TRUE(f.midi.sent.empty());
        // The next choice sends again.
        f.clickEntry(25);
        EXPECT_EQ(f.programChanges(), std::vector<uint32_t>{ProgramChange(25)});
    }
}

}  // namespace
}  // namespace velkaro::testing

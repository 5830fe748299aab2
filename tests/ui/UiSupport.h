#pragma once
// What the window tests share: a window built over the fakes with its
// controls found by name, answers for its dialogs and message boxes, and a
// catcher for the boxes Qt itself shows (the error report).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/AboutBox.h"
#include "app/ErrorReport.h"
#include "app/FileDialogs.h"
#include "app/Instrument.h"
#include "app/KeyPanel.h"
#include "app/MainForm.h"
#include "app/Prompts.h"
#include "app/SimpleCombo.h"
#include "app/Startup.h"
#include "midi/MidiOutput.h"
#include "performance/KeyMap.h"
#include "tests/fakes/Fakes.h"

namespace velkaro::testing {

// Records every message box that becomes modal while it lives and answers
// it with `answer` (OK unless told; a box without that button is rejected).
class MessageBoxCatcher {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
        QStringList buttons;  // captions without their "&", sorted
    };

    explicit MessageBoxCatcher(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer) {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    std::vector<Box> boxes;

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        Box b{box->windowTitle(), box->text(), box->icon(), QMessageBox::NoButton, {}};
        if (auto* def = box->defaultButton()) b.defaultButton = box->standardButton(def);
        for (QAbstractButton* button : box->buttons()) b.buttons << button->text().remove(QLatin1Char('&'));
        b.buttons.sort();
        boxes.push_back(b);
        if (QAbstractButton* button = box->button(answer_))
            button->click();
        else
            box->reject();
    }
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};

// File dialogs answered by the test: each records what it was asked and
// gives `answer` (nothing: cancelled).
class FakeFileDialogs final : public FileDialogs {
public:
    struct Asked {
        bool save;
        Request request;
    };
    std::vector<Asked> asked;
    std::optional<QString> answer;

    std::optional<QString> Save(QWidget*, const Request& r) override {
        asked.push_back({true, r});
        return answer;
    }
    std::optional<QString> Open(QWidget*, const Request& r) override {
        asked.push_back({false, r});
        return answer;
    }
};

// Message boxes answered by the test: each records what it was told or
// asked; a question gets `answer`.
class FakePrompts final : public Prompts {
public:
    struct Shown {
        bool question;  // asked yes or no, else told
        Icon icon;
        QString title;
        QString text;
    };
    std::vector<Shown> shown;
    bool answer = true;

    void Tell(QWidget*, const Message& m) override { shown.push_back({false, m.icon, m.title, m.text}); }
    bool Ask(QWidget*, const Message& m) override {
        shown.push_back({true, m.icon, m.title, m.text});
        return answer;
    }
};

// A list box's rows as the user sees them: their count and texts, the
// current row (-1 when none) and whether a row is selected.
inline QModelIndex Row(const QAbstractItemView* list, int row) { return list->model()->index(row, 0); }
inline int RowCount(const QAbstractItemView* list) { return list->model()->rowCount(); }
inline QString RowText(const QAbstractItemView* list, int row) { return Row(list, row).data().toString(); }
inline int CurrentRow(const QAbstractItemView* list) { return list->currentIndex().row(); }
inline bool RowSelected(const QAbstractItemView* list, int row) {
    return list->selectionModel()->isSelected(Row(list, row));
}
inline bool CurrentSelected(const QAbstractItemView* list) {
    return list->selectionModel()->isSelected(list->currentIndex());
}
// Makes a row current and selected as the keys or a click do, without the
// click's command (-1 or outside the list: none).
inline void SetCurrentRow(QAbstractItemView* list, int row) { list->setCurrentIndex(Row(list, row)); }

// The window's controls, found by the object names the window gives them.
struct FormControls {
    explicit FormControls(QWidget& form);

    QWidget* client;
    QFrame *Bevel1, *Bevel2;
    QSlider* TrackBar1;
    std::array<KeyPanel*, 36> Panels;  // Panel1..Panel36
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* nte;
    QLabel* Label2;
    QLineEdit* lng;
    QPushButton* Button1;
    QGroupBox* GroupBox2;
    SimpleCombo* Instruments;
    QGroupBox* GroupBox3;
    QListView* rmbNotes;
    QGroupBox* GroupBox4;
    QSlider* TrackBar2;
    QMenuBar* MainMenu1;
    QMenu* N1;
    QAction *mid1, *txt3, *txt4, *restore1, *N23, *N2;
    QMenu* N3;
    QAction *N4, *N15, *stop1, *N16;
    QAction* catch1;  // null where a tray carries N19
    QMenu* N5;
    QAction *N6, *N7, *N8, *N14;
    QMenu* N33;
    QMenu* input1;  // "Устройство ввода"; its items: input1->actions()
    QMenu* N21;
    QAction* N22;
    QMenu* NotesMenu;
    QAction *N9, *stop2, *N10, *N11, *N12, *N34;
    QMenu* N25;
    QAction *N26, *N27, *N28, *N29, *N30, *N31, *N32, *N13, *txt1, *txt2;
    QMenu* PopupMenu1;
    QAction *N17, *N18, *N19, *N24, *N20;
    QSystemTrayIcon* TrayIcon1;  // null without a notification area
    // The device items under N33 ("DeviceItem0", ...), in order.
    std::vector<QAction*> DeviceItems;
};

// The window over a recording MIDI system, a hand-moved clock and a key
// source set by hand, started as the program starts it. Configure `midi`
// before calling make().
struct FormFixture {
    RecordingMidiSystem midi;
    FakeMidiInputs inputs;
    FakeClock clock;
    FakeKeySource source;
    FakeFileDialogs dialogs;
    FakePrompts prompts;
    UnsavedNotes* unsaved = nullptr;  // where the window keeps unsaved notes, if set
    NoteList melody;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<Instrument> instrument;
    std::unique_ptr<FormControls> ui;

    TForm1& make() {
        SetErrorReportPrompts(&prompts);
        form = std::make_unique<TForm1>(melody, &dialogs, &prompts);
        instrument = std::make_unique<Instrument>(midi, clock, source, *form, form->notes(), &inputs);
        StartInstrument(*form, *instrument, unsaved);
        ui = std::make_unique<FormControls>(*form);
        return *form;
    }
    // The About box, once made.
    TAboutBox* aboutBox() const;
    // Shows the window and waits until the keyboard loop runs.
    bool showAndStartLoop();
    // Shows the window and waits until it is the active window (needed for
    // the input focus and for shortcuts).
    bool showActive();
    // One pass of the keyboard loop, as the event loop would run it.
    void pass() { instrument->driver().RunPassIfIdle(); }

    ~FormFixture() {
        ui.reset();
        instrument.reset();
        form.reset();
        SetErrorReportPrompts(nullptr);
    }
};

// Moves the fake clock on by 1 ms each time the event loop turns and notes
// when each word reached the output.
class ClockTicker {
public:
    struct Stamped {
        int64_t ms;
        uint32_t word;
        bool operator==(const Stamped&) const = default;
    };
    explicit ClockTicker(FormFixture& f) : f_(f) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            Collect();
            if (onTick) onTick(f_.clock.now / 1'000'000);
            f_.clock.AdvanceMs(1);
        });
        timer_.start();
    }
    void Collect() {
        for (; seen_ < f_.midi.sent.size(); ++seen_)
            words.push_back({f_.clock.now / 1'000'000, f_.midi.sent[seen_].word});
    }
    std::vector<Stamped> words;
    std::function<void(int64_t ms)> onTick;

private:
    FormFixture& f_;
    QTimer timer_;
    size_t seen_ = 0;
};

}  // namespace velkaro::testing

#pragma once
// What the window tests share: a window built over the fakes, and a catcher
// that answers the message boxes the window shows.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "app/AppState.h"
#include "app/FileDialogs.h"
#include "app/MainForm.h"
#include "midi/MidiOutput.h"
#include "performance/KeyMap.h"
#include "tests/fakes/Fakes.h"

namespace velkaro::testing {

// Records and closes (with OK) every message box that becomes modal while it
// lives.
class MessageBoxCatcher {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    MessageBoxCatcher() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    std::vector<Box> boxes;

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        boxes.push_back({box->windowTitle(), box->text(), box->icon()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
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

// The window over a recording MIDI system, a hand-moved clock and a key
// source set by hand. Configure `midi` before calling make().
struct FormFixture {
    RecordingMidiSystem midi;
    MidiOutput out{midi};
    AppState state;
    KeyStateTable keys;
    FakeClock clock;
    FakeKeySource source;
    FakeFileDialogs dialogs;
    std::unique_ptr<TForm1> form;

    TForm1& make() {
        form = std::make_unique<TForm1>(state, keys, out, clock, source, &dialogs);
        return *form;
    }
    // Shows the window and waits until the keyboard loop runs.
    bool showAndStartLoop();
    // Shows the window and waits until it is the active window (needed for
    // the input focus and for shortcuts).
    bool showActive();
    // One pass of the keyboard loop, as the event loop would run it.
    void pass() { form->loopDriver().RunPassIfIdle(); }

    ~FormFixture() { form.reset(); }
};

}  // namespace velkaro::testing

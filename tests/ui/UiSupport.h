#pragma once
// What the window tests share: a window built over the fakes, and a catcher
// that answers the message boxes the window shows.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/AppState.h"
#include "app/FileDialogs.h"
#include "app/MainForm.h"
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
    UnsavedNotes* unsaved = nullptr;  // where the window keeps unsaved notes, if set
    std::unique_ptr<TForm1> form;

    TForm1& make() {
        form = std::make_unique<TForm1>(state, keys, out, clock, source, &dialogs, unsaved);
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

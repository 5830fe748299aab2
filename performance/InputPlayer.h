#pragma once
#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/Clock.h"
#include "midi/EchoGuard.h"
#include "midi/InputQueue.h"
#include "midi/MidiInputs.h"
#include "midi/MidiOutput.h"
#include "performance/KeyLights.h"
#include "performance/KeyMap.h"
#include "performance/Recorder.h"

namespace velkaro {

// The chosen MIDI input. What a keyboard plays into it sounds at once
// through the one output, on the first channel: notes with the velocity
// played, controllers (sustain, modulation), program changes, channel
// pressure and pitch bend; the key of a held note is drawn pressed, and
// while recording each finished note is appended as "note(ms held)" at its
// release, whatever the PC keyboard's focus and catching say. Notes still
// held when the input closes, switches or goes away are released, so the
// output's rule that nothing is left sounding covers them too.
//
// Messages arrive on the port's own thread and wait in a queue for the
// window's thread, which plays them in order.
//
// An input that gives back what the output sends (see EchoGuard for how
// that is told) never plays it: each echo is dropped as it comes, and at the
// second echo in a row the input is closed (what it holds released, what
// still waits dropped, nothing of it played again) and the loop listener
// is told which port it was. The output is left as it is.
class InputPlayer {
public:
    InputPlayer(MidiInputSystem& inputs, MidiOutput& out, KeyStateTable& keys, KeyLights& lights,
                Recorder& recorder, Clock& clock);
    ~InputPlayer();
    InputPlayer(const InputPlayer&) = delete;
    InputPlayer& operator=(const InputPlayer&) = delete;

    MidiInputSystem& system() { return inputs_; }

    // From now on, whatever arrives is played from this thread's event loop
    // as soon as it runs. (Otherwise only Drain plays it.)
    void DrainOnEventLoop() { wakeLoop_.store(true, std::memory_order_relaxed); }

    // Opens the port with this full name in place of the open one. False
    // when it would not open; no input is open then.
    bool Open(const std::string& port);
    // Closes the input, releasing what it holds.
    void Close();
    // The full name of the open port; empty when none is open.
    const std::string& port() const { return port_; }
    // Closes the input when its port has gone away. True when it did.
    bool CloseIfGone();

    // Plays what has arrived, in order.
    void Drain();

    // A closed input that was giving back what the output sent.
    struct Loop {
        std::string port;  // its full name
    };
    // Told, on the window's thread, each time an input is closed as a loop
    // (within Drain or Close, after the input has been closed).
    void SetLoopListener(std::function<void(const Loop&)> listener) { loopListener_ = std::move(listener); }

private:
    void Receive(const uint8_t* bytes, size_t size);  // on the port's thread
    void Play(const InputEvent& event);
    void NoteOn(int32_t note, int32_t velocity, int64_t ns);
    void Release(int32_t note, int64_t ns);
    void LetGo();      // releases what the input holds
    void BreakLoop();  // closes an input that gives back what was sent

    MidiInputSystem& inputs_;
    MidiOutput& out_;
    KeyStateTable& keys_;
    KeyLights& lights_;
    Recorder& recorder_;
    Clock& clock_;
    std::array<int64_t, 128> pressedNs_{};
    bool sustained_ = false;  // the sustain pedal is down
    bool bent_ = false;       // the pitch is bent away from the centre
    std::string port_;
    EchoGuard echoes_;
    std::function<void(const Loop&)> loopListener_;

    InputQueue queue_;
    std::atomic<bool> wakeLoop_{false};
    std::atomic<bool> wakeAsked_{false};
    QObject wakeContext_;  // lives on the window's thread; its queued calls die with it
    std::unique_ptr<MidiInputPort> in_;  // last: it stops calling before the rest goes
};

}  // namespace velkaro

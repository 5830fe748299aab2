#pragma once
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "midi/MidiSystem.h"
#include "midi/ShortMessage.h"

namespace velkaro {

// The one open output device of the process (MidiOut / MidiOutReady) and the
// short messages every other part sends through it. Only data bytes 0..127
// ever reach the device; notes started here are tracked so that none is left
// sounding when the device is closed.
class MidiOutput {
public:
    explicit MidiOutput(MidiSystem& system) : system_(system) {}
    ~MidiOutput() { Close(); }

    MidiSystem& system() { return system_; }

    // Opens device id (-1: mapper) into MidiOut; true when a port was obtained.
    // Does not touch MidiOutReady: callers set it as their algorithm says.
    bool Open(int id);
    // Releases every sounding note, then closes the device.
    void Close();

    bool hasPort() const { return port_ != nullptr; }  // MidiOut holds a handle
    bool MidiOutReady = false;

    void SendNote(int32_t note, int32_t velocity);
    void SendProgramChange(int32_t program);
    void SendController(int32_t controller, int32_t value);
    // A note on the General MIDI percussion channel (channel 10), velocity 0
    // releasing it. Such notes are the metronome's: they are not tracked as
    // sounding (a drum sound ends by itself).
    void SendPercussion(int32_t note, int32_t velocity);
    // What a MIDI keyboard plays besides notes and controllers.
    void SendChannelPressure(int32_t value);
    void SendPitchBend(int32_t lsb, int32_t msb);

    // True while a note-on for this note has been sent and not yet released.
    bool IsSounding(int32_t note) const { return IsDataByte(note) && sounding_.test(note); }
    bool AnySounding() const { return sounding_.any(); }

    // Is told every word that goes to the device, on the sending thread,
    // just before it goes (the one watcher; an empty one ends the watch).
    using SendWatcher = std::function<void(uint32_t word)>;
    void WatchSends(SendWatcher watcher) { watcher_ = std::move(watcher); }

private:
    void send(uint32_t word);

    MidiSystem& system_;
    std::unique_ptr<MidiPort> port_;
    std::bitset<128> sounding_;
    SendWatcher watcher_;
};

}  // namespace velkaro

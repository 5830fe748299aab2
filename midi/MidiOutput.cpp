#include "midi/MidiOutput.h"

#include "midi/ShortMessage.h"

namespace velkaro {

bool MidiOutput::Open(int id) {
    Close();
    port_ = system_.open(id);
    return port_ != nullptr;
}

void MidiOutput::Close() {
    if (!port_) return;
    for (int n = 0; n < 128; ++n)
        if (sounding_.test(n)) send(PackShortMessage(0, n, kNoteOn));
    sounding_.reset();
    port_.reset();
}

void MidiOutput::send(uint32_t word) {
    if (!port_) return;
    if (watcher_) watcher_(word);
    // The results of the sends are not looked at: a device that fails (an
    // external port that vanished) must not end the playback or the command
    // that sent, nor keep the device from being closed.
    try {
        port_->sendShort(word);
    } catch (...) {
    }
}

void MidiOutput::SendNote(int32_t note, int32_t velocity) {
    if (!IsDataByte(note) || !IsDataByte(velocity)) return;
    send(PackShortMessage(velocity, note, kNoteOn));
    if (port_) sounding_.set(note, velocity != 0);
}

void MidiOutput::SendPercussion(int32_t note, int32_t velocity) {
    if (!IsDataByte(note) || !IsDataByte(velocity)) return;
    send(PackShortMessage(velocity, note, kNoteOn | kPercussionChannel));
}

void MidiOutput::SendProgramChange(int32_t program) {
    if (!IsDataByte(program)) return;
    send(PackShortMessage(0, program, kProgramChange));
}

void MidiOutput::SendController(int32_t controller, int32_t value) {
    if (!IsDataByte(controller) || !IsDataByte(value)) return;
    send(PackShortMessage(value, controller, kControlChange));
}

void MidiOutput::SendChannelPressure(int32_t value) {
    if (!IsDataByte(value)) return;
    send(PackShortMessage(0, value, kChannelPressure));
}

void MidiOutput::SendPitchBend(int32_t lsb, int32_t msb) {
    if (!IsDataByte(lsb) || !IsDataByte(msb)) return;
    send(PackShortMessage(msb, lsb, kPitchBend));
}

}  // namespace velkaro

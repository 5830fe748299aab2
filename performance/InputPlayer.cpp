#include "performance/InputPlayer.h"

#include <QMetaObject>

#include "performance/PollingLoop.h"

namespace velkaro {

namespace {

constexpr int32_t kSustainPedal = 64;
constexpr int32_t kBendCentreMsb = 64;  // with LSB 0: no bend

}  // namespace

InputPlayer::InputPlayer(MidiInputSystem& inputs, MidiOutput& out, KeyStateTable& keys,
                         KeyLights& lights, Recorder& recorder, Clock& clock)
    : inputs_(inputs), out_(out), keys_(keys), lights_(lights), recorder_(recorder), clock_(clock) {
    out_.WatchSends([this](uint32_t word) { echoes_.Sent(word, clock_.NowNs()); });
}

InputPlayer::~InputPlayer() {
    out_.WatchSends({});
    // Only the port's thread is stopped here: the output closes by itself,
    // releasing every note, and the window may be going already.
    in_.reset();
}

bool InputPlayer::Open(const std::string& port) {
    Close();
    // What was sent before cannot come back through this port.
    echoes_.Reset();
    in_ = inputs_.Open(port, [this](const uint8_t* bytes, size_t size) { Receive(bytes, size); });
    if (!in_) return false;
    port_ = port;
    return true;
}

void InputPlayer::Close() {
    if (!in_) return;
    in_.reset();  // nothing arrives after this
    // What arrived before still plays: among it may be the releases. (A
    // loop found in it closes the input there and then.)
    Drain();
    LetGo();
    port_.clear();
}

void InputPlayer::LetGo() {
    const int64_t now = clock_.NowNs();
    for (int32_t note = 0; note < 128; ++note)
        if (keys_.InputHolds(note)) Release(note, now);
    if (sustained_) out_.SendController(kSustainPedal, 0);
    if (bent_) out_.SendPitchBend(0, kBendCentreMsb);
    sustained_ = bent_ = false;
}

void InputPlayer::BreakLoop() {
    const Loop loop{port_};
    in_.reset();  // nothing arrives after this
    // What still waits is the output's own coming back: none of it plays.
    InputEvent event;
    while (queue_.Pop(event)) {
    }
    LetGo();
    port_.clear();
    echoes_.Reset();
    if (loopListener_) loopListener_(loop);
}

bool InputPlayer::CloseIfGone() {
    if (!in_ || in_->StillThere()) return false;
    Close();
    return true;
}

void InputPlayer::Receive(const uint8_t* bytes, size_t size) {
    // Channel messages only: stray data bytes and system messages (clock,
    // sensing, system exclusive, whichever the port lets through) play
    // nothing.
    if (size == 0) return;
    InputEvent event;
    event.size = static_cast<uint8_t>(ChannelMessageLength(bytes[0]));
    if (event.size == 0 || size < event.size) return;
    event.ns = clock_.NowNs();
    for (size_t i = 0; i < event.size; ++i) event.bytes[i] = bytes[i];
    queue_.Push(event);
    // One wake-up for all that arrives before the window's thread looks:
    // posting it takes Qt's queue lock for a moment, once a batch, while
    // the messages themselves never wait.
    if (wakeLoop_.load(std::memory_order_relaxed) && !wakeAsked_.exchange(true))
        QMetaObject::invokeMethod(&wakeContext_, [this] { Drain(); }, Qt::QueuedConnection);
}

void InputPlayer::Drain() {
    // Cleared before the queue is read: what arrives meanwhile asks anew.
    wakeAsked_.store(false);
    InputEvent event;
    while (queue_.Pop(event)) {
        switch (echoes_.Arrived(event.bytes.data(), event.size, event.ns)) {
            case EchoGuard::Verdict::Play:
                Play(event);
                break;
            case EchoGuard::Verdict::Echo:
                break;
            case EchoGuard::Verdict::Loop:
                BreakLoop();
                return;
        }
    }
}

void InputPlayer::Play(const InputEvent& event) {
    const int32_t data1 = event.bytes[1], data2 = event.bytes[2];
    // Whatever channel the keyboard plays on, everything sounds on the first.
    switch (event.bytes[0] & 0xF0) {
        case kNoteOn:
            if (data2 > 0) {
                NoteOn(data1, data2, event.ns);
                break;
            }
            [[fallthrough]];  // a note-on with velocity 0 is a release
        case 0x80:
            Release(data1, event.ns);
            break;
        case kControlChange:
            out_.SendController(data1, data2);
            if (data1 == kSustainPedal) sustained_ = data2 >= 64;
            break;
        case kProgramChange:
            out_.SendProgramChange(data1);
            break;
        case kChannelPressure:
            out_.SendChannelPressure(data1);
            break;
        case kPitchBend:
            out_.SendPitchBend(data1, data2);
            bent_ = data1 != 0 || data2 != kBendCentreMsb;
            break;
        default:  // polyphonic pressure: not played
            break;
    }
}

void InputPlayer::NoteOn(int32_t note, int32_t velocity, int64_t ns) {
    if (!IsDataByte(note)) return;
    // A second press without a release ends the first.
    if (keys_.InputHolds(note)) Release(note, ns);
    out_.SendNote(note, velocity);
    keys_.InputHeld.set(static_cast<size_t>(note));
    pressedNs_[static_cast<size_t>(note)] = ns;
    lights_.Playing(note, true);
}

void InputPlayer::Release(int32_t note, int64_t ns) {
    // A release of a note pressed before the input was opened: nothing of
    // ours sounds.
    if (!keys_.InputHolds(note)) return;
    keys_.InputHeld.reset(static_cast<size_t>(note));
    if (!KeysHold(keys_, note)) out_.SendNote(note, 0);
    lights_.Playing(note, false);
    recorder_.Played(note, (ns - pressedNs_[static_cast<size_t>(note)]) / 1'000'000);
}

}  // namespace velkaro

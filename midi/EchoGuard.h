#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace velkaro {

// Tells the output's own messages coming back on the input, as they do when
// the chosen input is joined to the chosen output (ALSA's "Midi Through" on
// both sides, a JACK or patchbay connection from the output's port to the
// input's, the program's own port connected back to the input): played
// through, each would go round again and again.
//
// The rule. The output notes every message it sends and when; they wait in
// the order sent, as a loop gives them back in that order. A message that
// arrives is an echo when it is, on the same channel, the same message as
// the oldest one still waiting (a release by note-off or by a note-on of
// velocity 0 alike, its velocity not compared), sent no later than the
// arrival and at most kWindowNs before it; the echo takes it off the line.
// A message that arrives and is no echo plays, and then no longer waited
// for are: whatever was sent before it arrived (through a loop that would
// have come back first), and whatever was sent about the same note, the
// same controller or the same channel-wide setting (program, pressure,
// bend) - the input has since said something else about that, and its
// repeat of what it said before is its own. Messages older than the window
// are not waited for either. The second echo in a row (no message played
// between them) makes the input a loop.
//
// What this means for a keyboard on another port. Its repeated notes play,
// however fast and however late the window's thread gets to them: the
// release in between ends the wait for the note sent before. One of its
// messages is taken for an echo only when it is exactly the oldest
// message the output sent, within kWindowNs, with nothing it played since
// about that key or arrived since it was sent: on channel 1 with the very
// velocity of a note the PC keys, the mouse or the playback had just
// sent, or the repeat, unchanged and with nothing between, of what it sent
// itself (a controller value sent twice: nothing lost). To be taken for a
// loop that has to happen twice running.
//
// A loop whose echoes take longer than the window sends them round once
// more as played messages; the next round comes back sooner, and is
// caught.
//
// Not thread-safe: Sent and Arrived are called on one thread (the window's,
// where the output sends and the input's messages are played). Neither
// allocates; at most kCapacity sent messages wait, the oldest giving way.
class EchoGuard {
public:
    // How long a sent message may take to come back: loops through ALSA
    // come back at once, through JACK within a few periods.
    static constexpr int64_t kWindowNs = 200'000'000;
    static constexpr size_t kCapacity = 256;
    static constexpr int kEchoesForLoop = 2;

    enum class Verdict {
        Play,  // not ours: play it
        Echo,  // ours coming back: play nothing
        Loop,  // ours again: the input is joined to the output
    };

    // The output sent this short-message word (status, data1 << 8,
    // data2 << 16) at `ns`. Words that are no channel message are not kept.
    void Sent(uint32_t word, int64_t ns);
    // A channel message of `size` bytes arrived at `ns` (the same clock).
    Verdict Arrived(const uint8_t* bytes, size_t size, int64_t ns);
    // Forgets what was sent and the echoes counted (a new input).
    void Reset();

private:
    struct Message {
        uint8_t status = 0;  // kind and channel; a release as a note-on
        uint8_t data1 = 0;
        uint8_t data2 = 0;   // 0 for a release
        bool operator==(const Message&) const = default;
    };
    struct Waiting {
        Message message;
        int64_t ns = 0;
        bool dropped = false;  // no longer waited for, still in the line
    };
    static bool Normalize(uint32_t word, Message& message);
    // About the same note, the same controller, or the same one of the
    // channel-wide settings (program, pressure, bend).
    static bool SameKey(const Message& a, const Message& b);
    void PopFront();

    std::array<Waiting, kCapacity> waiting_{};
    size_t front_ = 0;
    size_t count_ = 0;
    int echoesInARow_ = 0;
};

}  // namespace velkaro

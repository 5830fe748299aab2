#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velkaro {

// One short message from a MIDI input and when it arrived.
struct InputEvent {
    int64_t ns = 0;  // on the Clock's scale
    std::array<uint8_t, 3> bytes{};
    uint8_t size = 0;
};

// Hands messages from an input port's thread (which may be the audio
// server's real-time thread) to the window's thread: one producer, one
// consumer, and neither side ever waits, locks or allocates. Room for far
// more than a player's burst, so that nothing is dropped while the window's
// thread is busy for a while.
class InputQueue {
public:
    static constexpr size_t kCapacity = 16384;  // a power of two

    InputQueue() : ring_(std::make_unique<InputEvent[]>(kCapacity)) {}

    // Producer side. False when the queue is full and the event is lost.
    bool Push(const InputEvent& event) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
        ring_[tail & (kCapacity - 1)] = event;
        tail_.store(tail + 1, std::memory_order_seq_cst);
        return true;
    }

    // Consumer side. False when nothing is waiting.
    bool Pop(InputEvent& event) {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_seq_cst)) return false;
        event = ring_[head & (kCapacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    std::unique_ptr<InputEvent[]> ring_;
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace velkaro

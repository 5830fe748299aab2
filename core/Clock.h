#pragma once
#include <cstdint>

namespace velkaro {

// Monotonic time. TickCount is the 32-bit wrapping millisecond counter the
// key timing uses; NowNs drives the waits.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowNs() = 0;
    uint32_t TickCount() { return static_cast<uint32_t>(NowNs() / 1000000); }
};

// The steady clock of the machine, in nanoseconds; safe on any thread (the
// audio threads stamp their blocks with it).
int64_t SteadyNowNs();

// steady_clock.
class SteadyClock final : public Clock {
public:
    int64_t NowNs() override { return SteadyNowNs(); }
};

// Dispatches window messages on behalf of the waits.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Dispatches every pending message and returns.
    virtual void ProcessPending() = 0;
    // Sleeps until deadlineNs (on the Clock's scale) or until a message
    // arrives, dispatching what arrives; may return early.
    virtual void SleepUntil(int64_t deadlineNs) = 0;
};

}  // namespace velkaro

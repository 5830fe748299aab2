#pragma once

namespace velkaro {

// Whether the instrument keeps going: set from start-up until one of the
// ways out stops it, for good. The keyboard loop and the waits observe it
// and end at their next check.
class RunSignal {
public:
    bool Running() const noexcept { return running_; }
    void Stop() noexcept { running_ = false; }

private:
    bool running_ = true;
};

}  // namespace velkaro

/*
 * Converts the steady clock's reading to nanoseconds since its epoch; only differences between
 * readings carry meaning.
 */
#include "core/Clock.h"

#include <chrono>

namespace velkaro {

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace velkaro

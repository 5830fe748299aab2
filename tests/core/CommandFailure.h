#pragma once
#include <functional>
#include <optional>
#include <ostream>

#include "core/CommandError.h"

namespace velkaro {

// A failure in a test's output: its kind and facts, in the log wording.
inline void PrintTo(const CommandError& e, std::ostream* os) { *os << e.what(); }

namespace testing {

// The failure a command reports, or nothing when it succeeds.
inline std::optional<CommandError> Failure(const std::function<void()>& command) {
    try {
        command();
    } catch (const CommandError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace testing
}  // namespace velkaro

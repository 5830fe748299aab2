#pragma once
#include <stdexcept>

namespace velkaro {

// A failure of a command, shown by the application-wide error report.
// The message is UTF-8.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace velkaro

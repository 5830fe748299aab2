#pragma once
#include <optional>

namespace velkaro {

// Whether a JACK server answers, asked quietly (JACK prints every failed
// connection) and without starting one: the server's period in ms, or
// nothing when no server runs.
std::optional<double> JackServerPeriodMs();

}  // namespace velkaro

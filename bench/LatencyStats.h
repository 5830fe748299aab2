#pragma once
// The summary of a benchmark's latencies.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace velkaro::bench {

struct Stats {
    double median, p99, max;
};

inline Stats Summarize(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[static_cast<size_t>(q * static_cast<double>(us.size() - 1))]; };
    return {at(0.5), at(0.99), us.back()};
}

}  // namespace velkaro::bench

#pragma once
// The summary of a benchmark's latencies, and the machine's load beside it.
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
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

// The load averages of the last 1, 5 and 15 minutes, as the kernel gives
// them; "unknown" where it does not.
inline std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return in ? a + " " + b + " " + c : "unknown";
}

}  // namespace velkaro::bench

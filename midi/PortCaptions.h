#pragma once
#include <string>
#include <vector>

namespace velkaro {

// The device menu's captions of ports with these names, in order: each
// within 31 characters (a name ends at a NUL byte), a longer one shortened in
// the middle with "…" so that its end stays (where the ports of one client
// differ), and no two alike: a caption that would repeat an earlier one gets
// " (2)", " (3)", ... within the same limit.
std::vector<std::string> PortCaptions(const std::vector<std::string>& names);

}  // namespace velkaro

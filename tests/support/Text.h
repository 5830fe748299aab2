#pragma once
// The tests' Russian texts, written as UTF-8 literals.
#include <QString>

namespace velkaro::testing {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace velkaro::testing

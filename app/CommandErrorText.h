#pragma once
#include <QString>

#include "core/CommandError.h"

namespace velkaro {

// What the error report says about a failed command (before the full stop
// that ErrorReportText may add).
QString CommandErrorText(const CommandError& error);

}  // namespace velkaro

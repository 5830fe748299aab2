#pragma once
#include <QIcon>

namespace velkaro {

// The program's icon (a few piano keys), in the sizes the desktop asks for.
QIcon ProgramIcon();

}  // namespace velkaro

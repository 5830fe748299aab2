#include "app/PlatformStyle.h"

namespace velkaro {

// Qt's default style for the desktop is the right one here.
void UsePlatformStyle() {}

}  // namespace velkaro

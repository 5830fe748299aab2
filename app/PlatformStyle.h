#pragma once

namespace velkaro {

// Picks the widget style where the platform's default would hurt: under
// Wine, Qt's plain "windows" style instead of "windowsvista". With the
// Vista style, the first paint of a list view makes the style's theme
// helper window, and under Wine (8.0) that paint may never return: the
// whole event loop then runs nested inside it, the keyboard loop (which
// runs its passes only from the top-level event loop) runs none, and the
// PC keyboard plays nothing. A style given by the user (-style,
// QT_STYLE_OVERRIDE) is kept. Elsewhere it does nothing. Call it once the
// application object exists, before any window is made.
void UsePlatformStyle();

}  // namespace velkaro

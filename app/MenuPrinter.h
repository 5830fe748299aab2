#pragma once
#include <cstdio>

class QWidget;

namespace velkaro {

// Prints each menu of a window (its menu bar's menus, their submenus, its
// pop-up menus) to `out` every time the menu opens, after the window has
// filled it in for that opening: a line `menu "TITLE":`, then one line per
// item, `  [x] TEXT` for a checked item, `  [ ] TEXT` for an unchecked
// checkable one, `      TEXT` for the rest (a submenu's text ends in " >",
// a separator is `  ---`), mnemonic ampersands removed. Flushed at once.
// For a program whose menus nothing else can read (under Wine, say); main()
// turns it on when VELKARO_PRINT_MENUS is set. The menus that exist when it
// is called are watched; `out` must outlive the window.
void PrintMenusWhenOpened(QWidget& window, std::FILE* out);

}  // namespace velkaro

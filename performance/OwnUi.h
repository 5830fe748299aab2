#pragma once

namespace velkaro {

// Whether one of the program's own modal dialogs, message boxes or menus
// has the keyboard: what is typed there is theirs, and plays nothing.
// Called on the window's thread.
class OwnUi {
public:
    virtual ~OwnUi() = default;
    virtual bool HasKeyboard() = 0;
};

}  // namespace velkaro

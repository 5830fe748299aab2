#pragma once
#include <string>
#include <vector>

#include "performance/InputPlayer.h"

namespace velkaro {

// The input-device submenu: item 0 stands for no input (checked at start,
// nothing open), then one item per input port of the last reading, under
// captions that never repeat. The window mirrors these items as menu
// actions and names item 0 itself.
class InputMenu {
public:
    struct Item {
        std::string caption;
        std::string port;  // the full name a click opens; empty for item 0
        bool checked = false;
    };

    explicit InputMenu(InputPlayer& player);

    // Reads the ports anew, as when the submenu opens. The open port stays
    // checked while it is listed; one that has gone is closed.
    void Refresh();
    // A click on item index: item 0 closes the input, any other opens
    // exactly the port it names. False when that port would not open; no
    // input is open then.
    bool Choose(size_t index);

    const std::vector<Item>& items() const { return items_; }

private:
    void Check();

    InputPlayer& player_;
    std::vector<Item> items_;
};

}  // namespace velkaro

/*
 * Keeps the list of input ports in step with the player: refreshing and choosing act on the player
 * first, then Check marks the item whose port equals the player's, an empty name meaning no input.
 */
#include "performance/InputMenu.h"

#include <algorithm>

#include "midi/PortCaptions.h"

namespace velkaro {

InputMenu::InputMenu(InputPlayer& player) : player_(player), items_(1) { Check(); }

void InputMenu::Refresh() {
    const std::vector<std::string> names = player_.system().PortNames();
    if (std::find(names.begin(), names.end(), player_.port()) == names.end()) player_.Close();
    const std::vector<std::string> captions = PortCaptions(names);
    items_.assign(1, Item{});
    for (size_t i = 0; i < names.size(); ++i) items_.push_back({captions[i], names[i], false});
    Check();
}

bool InputMenu::Choose(size_t index) {
    const std::string port = items_.at(index).port;
    bool opened = true;
    if (port.empty())
        player_.Close();
    else
        opened = player_.Open(port);
    // Open closes the old port before trying the new one, so a failure leaves item 0 checked.
    Check();
    return opened;
}

void InputMenu::Check() {
    for (Item& item : items_) item.checked = item.port == player_.port();
}

}  // namespace velkaro

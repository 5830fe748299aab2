#include "midi/DeviceMenu.h"

namespace velkaro {

void DeviceMenu::MakeItems() {
    const int n = out_.system().deviceCount();
    items_.assign(static_cast<size_t>(n) + 1, Item{});
    for (size_t k = 0; k < items_.size(); ++k) items_[k].tag = static_cast<int>(k);
}

bool DeviceMenu::NameMapper() {
    MidiSystem& sys = out_.system();
    const auto mapperName = sys.productName(MidiSystem::kMapper);
    if (!mapperName) return false;
    items_[0].caption = *mapperName;
    items_[0].tag = MidiSystem::kMapper;
    items_[0].key = sys.deviceKey(MidiSystem::kMapper);
    return true;
}

bool DeviceMenu::BuildAndOpenDefault() {
    items_.assign(1, Item{});
    if (NameMapper()) out_.Open(0);
    if (!out_.hasPort()) return false;
    out_.MidiOutReady = true;
    items_[0].checked = true;
    chosenKey_ = items_[0].key;
    anyChosen_ = true;
    return true;
}

void DeviceMenu::FillDeviceNames() {
    MakeItems();
    NameMapper();
    MidiSystem& sys = out_.system();
    for (size_t k = 1; k < items_.size(); ++k) {
        const int id = static_cast<int>(k) - 1;
        if (auto name = sys.productName(id)) {
            items_[k].caption = *name;
            items_[k].tag = id;
            items_[k].key = sys.deviceKey(id);
            items_[k].ownPort = sys.isOwnPort(id);
        }
    }
    CheckChosen();
}

void DeviceMenu::Refresh() {
    out_.system().rescan();
    FillDeviceNames();
}

void DeviceMenu::CheckChosen() {
    // A device that could not be told apart is never taken for the chosen
    // one; of items alike, the first carries the mark.
    bool marked = false;
    for (Item& item : items_) {
        item.checked = anyChosen_ && !marked && !item.key.empty() && item.key == chosenKey_;
        marked = marked || item.checked;
    }
}

bool DeviceMenu::Switch(size_t index, int32_t program) {
    const int id = items_.at(index).tag;
    if (out_.MidiOutReady) out_.Close();
    const bool opened = out_.Open(id);
    if (opened) {
        out_.MidiOutReady = true;
        for (Item& item : items_) item.checked = false;
        items_[index].checked = true;
        chosenKey_ = items_[index].key;
        anyChosen_ = true;
    } else {
        out_.MidiOutReady = false;
    }
    out_.SendProgramChange(program);
    return opened;
}

}  // namespace velkaro

#include "midi/DeviceMenu.h"

namespace velkaro {

bool DeviceMenu::BuildAndOpenDefault() {
    MidiSystem& sys = out_.system();
    const int n = sys.deviceCount();
    items_.assign(static_cast<size_t>(n) + 1, Item{});
    for (size_t k = 0; k < items_.size(); ++k) items_[k].tag = static_cast<int>(k);

    if (auto mapperName = sys.productName(MidiSystem::kMapper)) {
        out_.Open(0);
        items_[0].caption = *mapperName;
        items_[0].tag = MidiSystem::kMapper;
    }
    if (!out_.hasPort()) return false;
    out_.MidiOutReady = true;
    items_[0].checked = true;
    return true;
}

void DeviceMenu::FillDeviceNames() {
    MidiSystem& sys = out_.system();
    for (size_t k = 1; k < items_.size(); ++k) {
        const int id = static_cast<int>(k) - 1;
        if (auto name = sys.productName(id)) {
            items_[k].caption = *name;
            items_[k].tag = id;
        }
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
    } else {
        out_.MidiOutReady = false;
    }
    out_.SendProgramChange(program);
    return opened;
}

}  // namespace velkaro

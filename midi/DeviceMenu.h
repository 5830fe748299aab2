#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "midi/MidiOutput.h"

namespace velkaro {


// The output-device submenu: item 0 stands for the mapper, item k for device
// id k - 1. The window mirrors these items as menu actions.
class DeviceMenu {
public:
    struct Item {
        std::string caption;
        int tag = 0;  // the device id a click opens
        bool checked = false;
        bool ownPort = false;  // the program's own port (the window names it)
        std::string key;       // the device across readings (MidiSystem::deviceKey)
    };

    explicit DeviceMenu(MidiOutput& out) : out_(out) {}

    // Creates the mapper's item and opens the default device (device 0,
    // under that item), without waiting for the list of devices. False when
    // nothing could be opened: the caller shows the busy warning and ends
    // the application.
    bool BuildAndOpenDefault();
    // Creates an item for each device of the list (waiting for it if it is
    // still being read) and gives each readable one its product name and id;
    // the chosen device's item stays checked.
    void FillDeviceNames();
    // Reads the devices anew, as when the submenu opens: the mapper first,
    // then the devices in id order; the item of the device last chosen stays
    // checked while that device is listed.
    void Refresh();
    // A click on item index: closes the open device, opens the item's one and
    // re-sends the program. False when the open failed (the caller shows the
    // open-failed warning); the check marks then stay where they were.
    bool Switch(size_t index, int32_t program);

    const std::vector<Item>& items() const { return items_; }

private:
    void MakeItems();
    bool NameMapper();  // false when the mapper cannot be read
    void CheckChosen();

    MidiOutput& out_;
    std::vector<Item> items_;
    std::string chosenKey_;  // the key of the checked item's device
    bool anyChosen_ = false;
};

}  // namespace velkaro

#pragma once
// What plays what a MIDI input receives, put together as the program does
// (an input player over a real output, the key map of octave 5, the key
// lights and a recorder), for the tests of the platform's MIDI inputs.
// The keys it showed are kept in `shown`, the recorded entries by `host`.
#include <string>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "midi/MidiOutput.h"
#include "midi/MidiSystem.h"
#include "performance/InputMenu.h"
#include "performance/InputPlayer.h"
#include "performance/KeyLights.h"
#include "performance/KeyMap.h"
#include "performance/Recorder.h"
#include "tests/fakes/Fakes.h"

namespace velkaro::testing {

struct InputRig {
    InputRig(MidiSystem& outputs, MidiInputSystem& inputs)
        : out(outputs), player(inputs, out, keys, lights, recorder, clock) {
        BuildKeyMap(keys, 5);
        lights.SetShow([this](int vk, bool pressed) { shown.emplace_back(vk, pressed); });
        player.DrainOnEventLoop();
    }
    // Opens the first output device whose product name holds `part` (the
    // whole caption, or a piece of it).
    bool OpenOutput(const std::string& part) {
        MidiSystem& system = out.system();
        for (int id = 1; id < system.deviceCount(); ++id)
            if (system.productName(id).value_or("").find(part) != std::string::npos) return out.Open(id);
        return false;
    }
    // The first input port whose full name starts with `prefix`; empty when
    // none is listed.
    std::string InputPort(const std::string& prefix) {
        for (const std::string& name : player.system().PortNames())
            if (name.rfind(prefix, 0) == 0) return name;
        return {};
    }

    MidiOutput out;
    KeyStateTable keys;
    KeyLights lights{keys};
    std::vector<std::pair<int, bool>> shown;
    AppendingHost host;
    Recorder recorder{host};
    SteadyClock clock;
    InputPlayer player;
    InputMenu menu{player};
};

}  // namespace velkaro::testing

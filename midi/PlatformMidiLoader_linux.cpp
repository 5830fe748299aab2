#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "midi/MidiModule.h"
#include "midi/PlatformMidi.h"

namespace velkaro {

namespace {

PlatformMidi WithoutMidi(MidiModuleFailure::Kind kind, std::string path, std::string message = {}) {
    PlatformMidi midi;
    midi.outputs = std::make_unique<NoMidiOutputs>();
    midi.inputs = std::make_unique<NoMidiInputs>();
    midi.failure = MidiModuleFailure{kind, std::move(path), std::move(message)};
    return midi;
}

}  // namespace

PlatformMidi LoadPlatformMidi(const std::vector<std::string>& candidates) {
    std::string path;
    for (const std::string& candidate : candidates) {
        if (::access(candidate.c_str(), F_OK) == 0) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) {
        std::string looked;
        for (const std::string& candidate : candidates) looked += (looked.empty() ? "" : ", ") + candidate;
        return WithoutMidi(MidiModuleFailure::Kind::Missing, looked.empty() ? kMidiModuleName : looked);
    }
    // Never unloaded: what it made lives until the program ends.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* error = ::dlerror();
        return WithoutMidi(MidiModuleFailure::Kind::NotLoaded, path, error ? error : "");
    }
    using EntryFunction = const MidiModuleEntry* (*)();
    auto function = reinterpret_cast<EntryFunction>(::dlsym(handle, kMidiModuleSymbol));
    const MidiModuleEntry* entry = function ? function() : nullptr;
    if (!entry || entry->abi != kMidiModuleAbi)
        return WithoutMidi(MidiModuleFailure::Kind::OtherBuild, path);
    PlatformMidi midi;
    auto seen = std::make_shared<std::promise<void>>();
    midi.outputs = entry->createOutputs(seen->get_future().share());
    midi.inputs = entry->createInputs();
    midi.renderer = entry->createRenderer();
    midi.windowSeen = [seen, once = std::make_shared<std::once_flag>()] {
        std::call_once(*once, [&] { seen->set_value(); });
    };
    return midi;
}

std::vector<std::string> MidiModuleCandidates() {
    char self[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (size <= 0) return {};
    std::string folder(self, static_cast<size_t>(size));
    folder.erase(folder.find_last_of('/') + 1);
    return {folder + kMidiModuleName, folder + VELKARO_MIDI_MODULE_FROM_BIN "/" + kMidiModuleName};
}

std::future<PlatformMidi> StartPlatformMidi() {
    // Set here, before the thread starts, so that nothing writes the
    // environment while the window's thread reads it: no JACK client of
    // ours starts a server of its own.
    ::setenv("JACK_NO_START_SERVER", "1", 0);
    return std::async(std::launch::async, [] { return LoadPlatformMidi(MidiModuleCandidates()); });
}

}  // namespace velkaro

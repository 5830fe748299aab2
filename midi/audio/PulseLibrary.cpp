/*
 * Fills one shared table of libpulse's functions on first use and hands it out only if complete.
 */
#include "midi/audio/PulseLibrary.h"

#include <mutex>

#include "midi/audio/RuntimeLibrary.h"

namespace velkaro {

namespace {

constexpr const char* kLibraryName = "libpulse.so.0";

bool Load(PulseLibrary& p) {
    void* library = OpenRuntimeLibrary(kLibraryName);
    if (!library) return false;
#define VELKARO_FIND_PULSE_FUNCTION(name) &&FindFunction(library, #name, p.name)
    // Expands to true && one lookup per name, so the first missing function ends the search.
    return true VELKARO_PULSE_FUNCTIONS(VELKARO_FIND_PULSE_FUNCTION);
#undef VELKARO_FIND_PULSE_FUNCTION
}

}  // namespace

const PulseLibrary* LoadPulse() {
    static PulseLibrary library;
    static bool loaded = false;
    static std::once_flag once;
    // A failed load sticks too: later calls return null without a retry.
    std::call_once(once, [] { loaded = Load(library); });
    return loaded ? &library : nullptr;
}

}  // namespace velkaro

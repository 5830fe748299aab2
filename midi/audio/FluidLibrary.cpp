#include "midi/audio/FluidLibrary.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <mutex>

// FluidSynth 2's library, by the name its package installs.
static_assert(FLUIDSYNTH_VERSION_MAJOR == 2, "FluidSynth 2 is libfluidsynth.so.3");

namespace velkaro {

namespace {

constexpr const char* kLibraryName = "libfluidsynth.so.3";

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

template <class Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

bool Load(FluidLibrary& f) {
    void* library = ::dlopen(kLibraryName, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) return false;
    return Find(library, "new_fluid_settings", f.new_settings) &&
           Find(library, "delete_fluid_settings", f.delete_settings) &&
           Find(library, "fluid_settings_setnum", f.settings_setnum) &&
           Find(library, "fluid_settings_setint", f.settings_setint) &&
           Find(library, "fluid_settings_setstr", f.settings_setstr) &&
           Find(library, "fluid_set_log_function", f.set_log_function) &&
           Find(library, "new_fluid_synth", f.new_synth) && Find(library, "delete_fluid_synth", f.delete_synth) &&
           Find(library, "fluid_synth_sfload", f.sfload) &&
           Find(library, "fluid_synth_get_program", f.get_program) &&
           Find(library, "fluid_synth_program_change", f.program_change) &&
           Find(library, "fluid_synth_noteon", f.noteon) && Find(library, "fluid_synth_noteoff", f.noteoff) &&
           Find(library, "fluid_synth_key_pressure", f.key_pressure) && Find(library, "fluid_synth_cc", f.cc) &&
           Find(library, "fluid_synth_channel_pressure", f.channel_pressure) &&
           Find(library, "fluid_synth_pitch_bend", f.pitch_bend) &&
           Find(library, "fluid_synth_get_active_voice_count", f.active_voice_count) &&
           Find(library, "fluid_synth_write_float", f.write_float) &&
           Find(library, "new_fluid_audio_driver2", f.new_audio_driver2) &&
           Find(library, "delete_fluid_audio_driver", f.delete_audio_driver);
}

}  // namespace

const FluidLibrary* LoadFluidSynth() {
    static FluidLibrary library;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        loaded = Load(library);
        if (!loaded) return;
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            library.set_log_function(level, nullptr, nullptr);
        // FluidSynth's ALSA driver lets ALSA report a missing device on stderr.
        snd_lib_error_set_handler(&IgnoreAlsaError);
    });
    return loaded ? &library : nullptr;
}

}  // namespace velkaro

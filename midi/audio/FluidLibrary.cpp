#include "midi/audio/FluidLibrary.h"

#include <alsa/asoundlib.h>

#include <mutex>

#include "midi/audio/RuntimeLibrary.h"

// FluidSynth 2's library, by the name its package installs.
static_assert(FLUIDSYNTH_VERSION_MAJOR == 2, "FluidSynth 2 is libfluidsynth.so.3");

namespace velkaro {

namespace {

constexpr const char* kLibraryName = "libfluidsynth.so.3";

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

bool Load(FluidLibrary& f) {
    void* library = OpenRuntimeLibrary(kLibraryName);
    if (!library) return false;
    return FindFunction(library, "new_fluid_settings", f.new_settings) &&
           FindFunction(library, "delete_fluid_settings", f.delete_settings) &&
           FindFunction(library, "fluid_settings_setnum", f.settings_setnum) &&
           FindFunction(library, "fluid_settings_setint", f.settings_setint) &&
           FindFunction(library, "fluid_settings_setstr", f.settings_setstr) &&
           FindFunction(library, "fluid_set_log_function", f.set_log_function) &&
           FindFunction(library, "new_fluid_synth", f.new_synth) && FindFunction(library, "delete_fluid_synth", f.delete_synth) &&
           FindFunction(library, "fluid_synth_sfload", f.sfload) &&
           FindFunction(library, "fluid_synth_get_program", f.get_program) &&
           FindFunction(library, "fluid_synth_program_change", f.program_change) &&
           FindFunction(library, "fluid_synth_noteon", f.noteon) && FindFunction(library, "fluid_synth_noteoff", f.noteoff) &&
           FindFunction(library, "fluid_synth_key_pressure", f.key_pressure) && FindFunction(library, "fluid_synth_cc", f.cc) &&
           FindFunction(library, "fluid_synth_channel_pressure", f.channel_pressure) &&
           FindFunction(library, "fluid_synth_pitch_bend", f.pitch_bend) &&
           FindFunction(library, "fluid_synth_get_active_voice_count", f.active_voice_count) &&
           FindFunction(library, "fluid_synth_write_float", f.write_float) &&
           FindFunction(library, "new_fluid_audio_driver2", f.new_audio_driver2) &&
           FindFunction(library, "delete_fluid_audio_driver", f.delete_audio_driver) &&
           FindFunction(library, "new_fluid_file_renderer", f.new_file_renderer) &&
           FindFunction(library, "delete_fluid_file_renderer", f.delete_file_renderer) &&
           FindFunction(library, "fluid_file_renderer_process_block", f.file_renderer_process_block) &&
           FindFunction(library, "fluid_settings_getint", f.settings_getint) &&
           FindFunction(library, "fluid_settings_getnum", f.settings_getnum);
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

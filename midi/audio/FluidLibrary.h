#pragma once
#include <fluidsynth.h>

namespace velkaro {

// FluidSynth's functions as the synthesizer uses them, from its library
// loaded when first asked for rather than with the program: it brings some
// thirty libraries of its own (decoders, SDL, GLib, readline...), and the
// synthesizer needs none of them until it makes its synth, after the
// program's window has been seen.
struct FluidLibrary {
    decltype(&::new_fluid_settings) new_settings;
    decltype(&::delete_fluid_settings) delete_settings;
    decltype(&::fluid_settings_setnum) settings_setnum;
    decltype(&::fluid_settings_setint) settings_setint;
    decltype(&::fluid_settings_setstr) settings_setstr;
    decltype(&::fluid_set_log_function) set_log_function;
    decltype(&::new_fluid_synth) new_synth;
    decltype(&::delete_fluid_synth) delete_synth;
    decltype(&::fluid_synth_sfload) sfload;
    decltype(&::fluid_synth_get_program) get_program;
    decltype(&::fluid_synth_program_change) program_change;
    decltype(&::fluid_synth_noteon) noteon;
    decltype(&::fluid_synth_noteoff) noteoff;
    decltype(&::fluid_synth_key_pressure) key_pressure;
    decltype(&::fluid_synth_cc) cc;
    decltype(&::fluid_synth_channel_pressure) channel_pressure;
    decltype(&::fluid_synth_pitch_bend) pitch_bend;
    decltype(&::fluid_synth_get_active_voice_count) active_voice_count;
    decltype(&::fluid_synth_write_float) write_float;
    decltype(&::new_fluid_audio_driver2) new_audio_driver2;
    decltype(&::delete_fluid_audio_driver) delete_audio_driver;
    // The file renderer (audio files of a melody).
    decltype(&::new_fluid_file_renderer) new_file_renderer;
    decltype(&::delete_fluid_file_renderer) delete_file_renderer;
    decltype(&::fluid_file_renderer_process_block) file_renderer_process_block;
    decltype(&::fluid_settings_getint) settings_getint;
    decltype(&::fluid_settings_getnum) settings_getnum;
};

// Loads FluidSynth's library the first time (any thread; the others wait
// for that first load, later calls return at once) and silences the
// diagnostics it and ALSA under it print by default. Null when the library
// or one of the functions is missing. Never unloaded; the functions may be
// called from any thread, the audio thread's render among them.
const FluidLibrary* LoadFluidSynth();

}  // namespace velkaro

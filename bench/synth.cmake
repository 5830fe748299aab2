# Timings of the built-in synthesizer's audio stream (opening, resume after
# idle); runs its own PulseAudio daemon and PipeWire session. See
# bench/synth/synth_audio_bench.cpp.
velkaro_add_bench(bench_synth_audio bench/synth/synth_audio_bench.cpp LIBS velkaro_midi_linux PkgConfig::LIBPULSE)

# From the stop command during a demo tune on the real window until the
# sound at the audio server turns into the released note's tail; uses the
# session's PulseAudio server (scripts/with-desktop.sh) and skips without one.
velkaro_add_bench(bench_stop_latency bench/synth/stop_latency_bench.cpp
  LIBS velkaro_ui velkaro_midi_linux velkaro_fakes PkgConfig::LIBPULSE)

# From an XTest key press on a keyboard program's window to its sound read
# back from the session's null sink (scripts/with-desktop.sh); also a melody
# under full load of both cores for the underruns. See bench/key_to_sound.cpp.
if(NOT WIN32)
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  velkaro_add_bench(bench_key_to_sound bench/key_to_sound.cpp
    LIBS PkgConfig::LIBPULSE PkgConfig::XTST PkgConfig::X11LIBS Threads::Threads)
endif()

# A melody rendered into audio files: how much faster than real time.
velkaro_add_bench(bench_render bench/synth/render_bench.cpp LIBS velkaro_midi_linux)

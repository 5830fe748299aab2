# Tests of the built-in synthesizer and the machine's MIDI outputs.
velkaro_add_test(synth_render_tests tests/synth/synth_render_test.cpp LIBS velkaro_midi_linux DISCOVERY_TIMEOUT 60)

velkaro_add_test(midi_devices_tests tests/synth/midi_devices_test.cpp LIBS velkaro_midi_linux)

# The program's side of its MIDI module: linked as the program is, without
# the platform's MIDI, which it loads from the module built beside it.
velkaro_add_test(midi_module_tests tests/synth/midi_module_test.cpp LIBS velkaro_midi)
target_compile_definitions(midi_module_tests PRIVATE VELKARO_OTHER_LIBRARY="$<TARGET_FILE:Qt6::Core>")
add_dependencies(midi_module_tests velkaro_midi_module)

# Runs its own PulseAudio daemons and PipeWire sessions (null sinks), so it
# needs no audio server.
# Starts private PipeWire sessions through scripts/pipewire-session.sh.
# They time the audio stream against the clock: one such test at a time
# (the lock "audio_clock").
velkaro_add_test(synth_audio_tests tests/synth/synth_audio_test.cpp
  LIBS velkaro_midi_linux PkgConfig::LIBPULSE PROPERTIES TIMEOUT 120 RESOURCE_LOCK audio_clock)

# Starts its own JACK servers (dummy backend) when jackd is installed, and
# skips otherwise.
# Their JACK servers and clients get in each other's way when run side by
# side, so one test with JACK runs at a time (the lock "jack").
velkaro_add_test(external_ports_tests tests/synth/external_ports_test.cpp
  LIBS velkaro_midi_linux PkgConfig::JACK PROPERTIES TIMEOUT 120 RESOURCE_LOCK jack)

# The idle rule and the retiring thread the audio outputs share.
velkaro_add_test(audio_parts_tests tests/synth/audio_parts_test.cpp LIBS velkaro_midi_linux)

# The MIDI input and the device lists, played by JACK clients of the test
# on a private server; one at a time, as the external-port tests.
velkaro_add_test(midi_input_jack_tests tests/synth/midi_input_jack_test.cpp
  LIBS velkaro_fakes velkaro_midi_linux PkgConfig::JACK MAIN gui PROPERTIES TIMEOUT 120 RESOURCE_LOCK jack)

# The audio stream's buffer sizes: the rule, and a stream on a private
# PulseAudio daemon made to run empty; it times the stream, as the
# synthesizer's audio tests do.
velkaro_add_test(audio_buffer_tests tests/synth/audio_buffer_test.cpp
  LIBS velkaro_midi_linux PkgConfig::LIBPULSE PROPERTIES TIMEOUT 120 RESOURCE_LOCK audio_clock)

# Melodies rendered into audio files, read back.
velkaro_add_test(audio_file_tests tests/synth/audio_file_test.cpp
  LIBS velkaro_midi_linux velkaro_notes PROPERTIES TIMEOUT 120)

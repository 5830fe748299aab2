# Tests of the built-in synthesizer and the machine's MIDI outputs.
add_executable(synth_render_tests tests/synth/synth_render_test.cpp)
target_link_libraries(synth_render_tests PRIVATE velkaro_midi_linux GTest::gtest_main)
gtest_discover_tests(synth_render_tests DISCOVERY_TIMEOUT 60)

add_executable(midi_devices_tests tests/synth/midi_devices_test.cpp)
target_link_libraries(midi_devices_tests PRIVATE velkaro_midi_linux GTest::gtest_main)
gtest_discover_tests(midi_devices_tests)

# The program's side of its MIDI module: linked as the program is, without
# the platform's MIDI, which it loads from the module built beside it.
add_executable(midi_module_tests tests/synth/midi_module_test.cpp)
target_link_libraries(midi_module_tests PRIVATE velkaro_midi GTest::gtest_main)
target_compile_definitions(midi_module_tests PRIVATE VELKARO_OTHER_LIBRARY="$<TARGET_FILE:Qt6::Core>")
add_dependencies(midi_module_tests velkaro_midi_module)
gtest_discover_tests(midi_module_tests)

# Runs its own PulseAudio daemons and PipeWire sessions (null sinks), so it
# needs no audio server.
add_executable(synth_audio_tests tests/synth/synth_audio_test.cpp)
target_link_libraries(synth_audio_tests PRIVATE velkaro_midi_linux PkgConfig::LIBPULSE GTest::gtest_main)
# Starts private PipeWire sessions through scripts/pipewire-session.sh.
target_compile_definitions(synth_audio_tests PRIVATE VELKARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# They time the audio stream against the clock: one at a time.
gtest_discover_tests(synth_audio_tests PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

# Starts its own JACK servers (dummy backend) when jackd is installed, and
# skips otherwise.
add_executable(external_ports_tests tests/synth/external_ports_test.cpp)
target_link_libraries(external_ports_tests PRIVATE velkaro_midi_linux PkgConfig::JACK GTest::gtest_main)
# Their JACK servers and clients get in each other's way when run side by
# side, so they run one at a time.
gtest_discover_tests(external_ports_tests PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

# The idle rule and the retiring thread the audio outputs share.
add_executable(audio_parts_tests tests/synth/audio_parts_test.cpp)
target_link_libraries(audio_parts_tests PRIVATE velkaro_midi_linux GTest::gtest_main)
gtest_discover_tests(audio_parts_tests)

# The MIDI input and the device lists, played by JACK clients of the test
# on a private server; one at a time, as the external-port tests.
add_executable(midi_input_jack_tests tests/synth/midi_input_jack_test.cpp tests/keys/QtTestMain.cpp)
target_link_libraries(midi_input_jack_tests PRIVATE velkaro_fakes velkaro_midi_linux PkgConfig::JACK GTest::gtest)
gtest_discover_tests(midi_input_jack_tests PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

# The audio stream's buffer sizes: the rule, and a stream on a private
# PulseAudio daemon made to run empty; one at a time, as it times the stream.
add_executable(audio_buffer_tests tests/synth/audio_buffer_test.cpp)
target_link_libraries(audio_buffer_tests PRIVATE velkaro_midi_linux PkgConfig::LIBPULSE GTest::gtest_main)
gtest_discover_tests(audio_buffer_tests PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

# Melodies rendered into audio files, read back.
add_executable(audio_file_tests tests/synth/audio_file_test.cpp)
target_link_libraries(audio_file_tests PRIVATE velkaro_midi_linux velkaro_notes GTest::gtest_main)
gtest_discover_tests(audio_file_tests PROPERTIES TIMEOUT 120)

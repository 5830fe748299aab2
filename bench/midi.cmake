# Added latency of the MIDI input, port to output.
add_executable(bench_midi_input bench/midi/InputLatencyBench.cpp)
target_link_libraries(bench_midi_input PRIVATE velkaro_fakes velkaro_ui Qt6::Core)

# The metronome's clicks against their beat grid (lateness, drift).
add_executable(bench_metronome bench/midi/MetronomeBench.cpp)
target_link_libraries(bench_metronome PRIVATE velkaro_ui Qt6::Core)

# Added latency of the MIDI input, port to output.
add_executable(bench_midi_input bench/midi/InputLatencyBench.cpp)
target_link_libraries(bench_midi_input PRIVATE velkaro_fakes Qt6::Core)

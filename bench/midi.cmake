# Added latency of the MIDI input, port to output.
velkaro_add_bench(bench_midi_input bench/midi/InputLatencyBench.cpp LIBS velkaro_fakes velkaro_ui Qt6::Core)

# The metronome's clicks against their beat grid (lateness, drift).
velkaro_add_bench(bench_metronome bench/midi/MetronomeBench.cpp LIBS velkaro_ui Qt6::Core)

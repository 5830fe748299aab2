# Added latency of the MIDI input, port to output.
velkaro_add_bench(bench_midi_input bench/midi/InputLatencyBench.cpp LIBS velkaro_fakes Qt6::Core)

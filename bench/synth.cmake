# Timings of the built-in synthesizer's audio stream (opening, resume after
# idle); runs its own PulseAudio daemon. See bench/synth/synth_audio_bench.cpp.
add_executable(bench_synth_audio bench/synth/synth_audio_bench.cpp)
target_link_libraries(bench_synth_audio PRIVATE velkaro_midi PkgConfig::LIBPULSE)
target_compile_options(bench_synth_audio PRIVATE -Wall -Wextra)

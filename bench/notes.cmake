# The note list box with 100,000 entries: appending, clearing, equalizing,
# loading, deleting, inserting and reading it, on the real window.
add_executable(bench_notelist bench/notes/notelist_bench.cpp)
target_link_libraries(bench_notelist PRIVATE velkaro_ui velkaro_fakes benchmark::benchmark)

# The note roll over 1,000,000 entries: opening it, repainting at every
# scale, appending with its index following, loading and recording with it open.
add_executable(bench_pianoroll bench/notes/pianoroll_bench.cpp)
target_link_libraries(bench_pianoroll PRIVATE velkaro_ui velkaro_fakes benchmark::benchmark)

# The note list box with 100,000 entries: appending, clearing, equalizing,
# loading, deleting, inserting and reading it, on the real window.
add_executable(bench_notelist bench/notes/notelist_bench.cpp)
target_link_libraries(bench_notelist PRIVATE velkaro_ui velkaro_fakes benchmark::benchmark)

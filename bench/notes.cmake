# The note list box with 100,000 entries: appending, clearing, equalizing,
# loading, deleting, inserting and reading it, on the real window.
if(NOT TARGET velkaro_fakes)
  add_library(velkaro_fakes STATIC tests/fakes/Fakes.cpp)
  target_link_libraries(velkaro_fakes PUBLIC velkaro_core)
endif()
add_executable(bench_notelist bench/notes/notelist_bench.cpp)
target_compile_options(bench_notelist PRIVATE -Wall -Wextra)
target_link_libraries(bench_notelist PRIVATE velkaro_ui velkaro_fakes benchmark::benchmark)

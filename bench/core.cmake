add_executable(bench_wait bench/core/wait_bench.cpp)
target_link_libraries(bench_wait PRIVATE velkaro_ui benchmark::benchmark)

add_executable(bench_pass bench/core/pass_bench.cpp)
target_link_libraries(bench_pass PRIVATE velkaro_fakes benchmark::benchmark)

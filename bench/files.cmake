add_executable(bench_files bench/files/files_bench.cpp)
target_link_libraries(bench_files PRIVATE velkaro_smf benchmark::benchmark)

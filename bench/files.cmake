velkaro_add_bench(bench_files bench/files/files_bench.cpp LIBS velkaro_smf GBENCH)

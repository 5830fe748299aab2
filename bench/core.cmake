velkaro_add_bench(bench_wait bench/core/wait_bench.cpp LIBS velkaro_ui GBENCH)
velkaro_add_bench(bench_pass bench/core/pass_bench.cpp LIBS velkaro_fakes GBENCH)

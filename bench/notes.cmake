# The note list box with 100,000 entries: appending, clearing, equalizing,
# loading, deleting, inserting and reading it, on the real window.
velkaro_add_bench(bench_notelist bench/notes/notelist_bench.cpp LIBS velkaro_ui velkaro_fakes GBENCH)

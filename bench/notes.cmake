# The note list box with 100,000 entries: appending, clearing, equalizing,
# loading, deleting, inserting and reading it, on the real window.
velkaro_add_bench(bench_notelist bench/notes/notelist_bench.cpp LIBS velkaro_ui velkaro_fakes GBENCH)

# The note roll over 1,000,000 entries: opening it, repainting at every
# scale, appending with its index following, loading and recording with it open.
velkaro_add_bench(bench_pianoroll bench/notes/pianoroll_bench.cpp LIBS velkaro_ui velkaro_fakes GBENCH)

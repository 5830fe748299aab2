# The bare Qt window bench/startup.sh times beside the program. Not named
# bench_*: scripts/bench.sh runs those on their own, and this one runs until
# it is ended.
if(NOT WIN32)
  velkaro_add_bench(bare_window bench/startup/bare_window.cpp LIBS Qt6::Widgets)
endif()

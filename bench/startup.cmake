# The bare Qt window bench/startup.sh times beside the program. Not named
# bench_*: scripts/bench.sh runs those on their own, and this one runs until
# it is ended.
if(NOT WIN32)
  add_executable(bare_window bench/startup/bare_window.cpp)
  target_link_libraries(bare_window PRIVATE Qt6::Widgets)
endif()

# Latency and idle cost of the desktop key sources (needs an X display).
if(NOT WIN32)
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  velkaro_add_bench(bench_keys bench/keys/KeyLatencyBench.cpp
    LIBS velkaro_performance Qt6::Gui PkgConfig::XTST PkgConfig::X11LIBS)
endif()

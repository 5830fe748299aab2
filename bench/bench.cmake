find_package(benchmark REQUIRED)

# velkaro_add_bench(NAME SOURCE... [LIBS LIB...] [GBENCH])
# One benchmark program (scripts/bench.sh runs every bench_* program):
#   LIBS    what the sources use (linked privately)
#   GBENCH  a Google Benchmark program (scripts/bench.sh gives those
#           BENCH_ARGS)
# Every benchmark sees VELKARO_SOURCE_DIR, the source root.
function(velkaro_add_bench name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GBENCH" "" "LIBS")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_compile_definitions(${name} PRIVATE VELKARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
  if(arg_GBENCH)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
endfunction()

foreach(part core synth keys ui files notes midi startup)
  if(EXISTS ${CMAKE_SOURCE_DIR}/bench/${part}.cmake)
    include(bench/${part}.cmake)
  endif()
endforeach()

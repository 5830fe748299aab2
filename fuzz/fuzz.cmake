# Fuzz targets: each fuzz/<name>_fuzzer.cpp checks properties of one part of
# the instrument for any input. Two builds of each:
#   <name>_seeds   - any compiler: runs the target once on every file of its
#                    seed corpus fuzz/corpus/<name>/ (a test: fuzz_seeds_<name>)
#   fuzz_<name>    - clang with VELKARO_FUZZ=ON: the libFuzzer program, with
#                    AddressSanitizer and UndefinedBehaviorSanitizer
#                    (scripts/fuzz.sh runs them all).
set(VELKARO_FUZZ_TARGETS parse_entry comma_text equalize text_file playback midi_file midi_import)

if(NOT VELKARO_TESTS AND NOT VELKARO_FUZZ)
  return()
endif()
function(velkaro_fuzz_link target name)
  if(name STREQUAL "text_file")
    target_link_libraries(${target} PRIVATE velkaro_smf)
  elseif(name STREQUAL "midi_file")
    target_sources(${target} PRIVATE tests/files/SmfCheck.cpp)
    target_link_libraries(${target} PRIVATE velkaro_smf)
  elseif(name STREQUAL "midi_import")
    target_link_libraries(${target} PRIVATE velkaro_smf)
  elseif(name STREQUAL "playback")
    target_link_libraries(${target} PRIVATE velkaro_fakes)
  else()
    target_link_libraries(${target} PRIVATE velkaro_notes)
  endif()
endfunction()

# The seed runner, compiled once for every <name>_seeds.
if(VELKARO_TESTS)
  add_library(velkaro_fuzz_seed_main STATIC fuzz/SeedMain.cpp)
endif()
foreach(name ${VELKARO_FUZZ_TARGETS})
  if(VELKARO_TESTS)
    add_executable(${name}_seeds fuzz/${name}_fuzzer.cpp)
    target_link_libraries(${name}_seeds PRIVATE velkaro_fuzz_seed_main)
    velkaro_fuzz_link(${name}_seeds ${name})
    add_test(NAME fuzz_seeds_${name}
             COMMAND ${name}_seeds ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  if(VELKARO_FUZZ)
    add_executable(fuzz_${name} fuzz/${name}_fuzzer.cpp)
    velkaro_fuzz_link(fuzz_${name} ${name})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endif()
endforeach()

if(VELKARO_FUZZ)
  add_custom_target(fuzzers)
  foreach(name ${VELKARO_FUZZ_TARGETS})
    add_dependencies(fuzzers fuzz_${name})
  endforeach()
endif()

find_package(GTest REQUIRED)
include(GoogleTest)
# Tests are listed when ctest runs, not when they are built: building needs
# no display and starts no test program.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# Windows has no built-in synthesizer and no desktop of ours to drive: the
# synth and ui_desktop parts are Linux's; on Windows the tests run under Wine.
foreach(part core ui synth keys demo files robust ui_desktop package vm)
  if(WIN32 AND part MATCHES "^(synth|ui_desktop)$")
    continue()
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${part}.cmake)
    include(tests/${part}.cmake)
  endif()
endforeach()

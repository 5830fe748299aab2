find_package(GTest REQUIRED)
include(GoogleTest)
# Tests are listed when ctest runs, not when they are built: building needs
# no display and starts no test program.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
foreach(part core ui synth keys demo files robust ui_desktop)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${part}.cmake)
    include(tests/${part}.cmake)
  endif()
endforeach()

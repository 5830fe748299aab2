# The demo tunes, played on a fake clock.
if(NOT TARGET velkaro_fakes)
  add_library(velkaro_fakes STATIC tests/fakes/Fakes.cpp)
  target_link_libraries(velkaro_fakes PUBLIC velkaro_core)
endif()

add_executable(demo_tests
  tests/demo/demo_tunes_test.cpp
)
target_compile_options(demo_tests PRIVATE -Wall -Wextra)
target_link_libraries(demo_tests PRIVATE velkaro_fakes GTest::gtest_main GTest::gmock)
gtest_discover_tests(demo_tests)

# The demo tunes, played on a fake clock.
add_executable(demo_tests
  tests/demo/demo_tunes_test.cpp
)
target_link_libraries(demo_tests PRIVATE velkaro_fakes GTest::gtest_main GTest::gmock)
gtest_discover_tests(demo_tests)

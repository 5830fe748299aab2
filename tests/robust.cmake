# Robustness: stuck notes, faults of devices and files, and the whole suite
# under the sanitizers (scripts/test-sanitized.sh).
add_executable(robust_tests
  tests/robust/stuck_notes_test.cpp
  tests/robust/faults_test.cpp
)
target_link_libraries(robust_tests PRIVATE velkaro_fakes GTest::gtest_main)
gtest_discover_tests(robust_tests)

# The window under faults, on the offscreen platform.
add_executable(robust_window_tests
  tests/robust/window_faults_test.cpp
  tests/ui/UiSupport.cpp
  tests/ui/UiTestMain.cpp
)
target_link_libraries(robust_window_tests PRIVATE velkaro_ui velkaro_fakes Qt6::Test GTest::gtest)
gtest_discover_tests(robust_window_tests
  DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
if(WIN32)
  return()
endif()
# Linux only from here on.
# Write protection holds only for an ordinary user: run as one.
add_test(NAME robust_window_read_only_file_as_ordinary_user
  COMMAND ${CMAKE_SOURCE_DIR}/tests/robust/as_ordinary_user.sh
          $<TARGET_FILE:robust_window_tests> --gtest_filter=WindowSaveFaults.ReadOnlyFileIsKept)
set_tests_properties(robust_window_read_only_file_as_ordinary_user PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" SKIP_RETURN_CODE 77)

# The machine's outputs failing: private PulseAudio and JACK servers.
pkg_check_modules(ROBUST_JACK REQUIRED IMPORTED_TARGET jack)
add_executable(robust_device_tests
  tests/robust/device_faults_test.cpp
  tests/robust/midi_system_start_test.cpp
)
target_link_libraries(robust_device_tests PRIVATE
  velkaro_notes velkaro_midi_linux PkgConfig::LIBPULSE PkgConfig::ROBUST_JACK GTest::gtest_main)
gtest_discover_tests(robust_device_tests PROPERTIES TIMEOUT 120)

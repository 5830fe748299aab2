# Robustness: stuck notes, faults of devices and files, and the whole suite
# under the sanitizers (scripts/test-sanitized.sh).
velkaro_add_test(robust_tests tests/robust/stuck_notes_test.cpp tests/robust/faults_test.cpp LIBS velkaro_fakes)

# The window under faults, on the offscreen platform.
velkaro_add_test(robust_window_tests tests/robust/window_faults_test.cpp MAIN window OFFSCREEN PROPERTIES TIMEOUT 600)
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
velkaro_add_test(robust_device_tests tests/robust/device_faults_test.cpp tests/robust/midi_system_start_test.cpp
  LIBS velkaro_notes velkaro_midi_linux PkgConfig::LIBPULSE PkgConfig::ROBUST_JACK PROPERTIES TIMEOUT 120 RESOURCE_LOCK jack)

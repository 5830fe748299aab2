# Tests of the MIDI file export and import and the text note files.
add_executable(files_tests
  tests/files/SmfCheck.cpp
  tests/files/midi_file_test.cpp
  tests/files/midi_export_test.cpp
  tests/files/midi_import_test.cpp
  tests/files/text_files_test.cpp
)
target_compile_definitions(files_tests PRIVATE VELKARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(files_tests PRIVATE velkaro_smf GTest::gtest_main)
gtest_discover_tests(files_tests)

# The exported files played by FluidSynth's MIDI file player.
if(NOT WIN32)
  add_executable(files_fluidsynth_tests tests/files/fluidsynth_read_test.cpp)
  target_link_libraries(files_fluidsynth_tests PRIVATE velkaro_smf PkgConfig::FLUIDSYNTH GTest::gtest_main)
  gtest_discover_tests(files_fluidsynth_tests)
endif()

# The recovery file of unsaved notes and its keeper (timers and a worker
# thread: a QCoreApplication of its own).
add_executable(unsaved_notes_tests tests/files/unsaved_notes_test.cpp)
target_link_libraries(unsaved_notes_tests PRIVATE velkaro_smf GTest::gtest)
gtest_discover_tests(unsaved_notes_tests)

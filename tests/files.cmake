# Tests of the MIDI file export and import and the text note files.
velkaro_add_test(files_tests
  tests/files/SmfCheck.cpp
  tests/files/midi_file_test.cpp
  tests/files/midi_export_test.cpp
  tests/files/midi_import_test.cpp
  tests/files/text_files_test.cpp
  LIBS velkaro_smf)

# The exported files played by FluidSynth's MIDI file player.
if(NOT WIN32)
  velkaro_add_test(files_fluidsynth_tests tests/files/fluidsynth_read_test.cpp LIBS velkaro_smf PkgConfig::FLUIDSYNTH)
endif()

# The recovery file of unsaved notes and its keeper (timers and a worker
# thread: a QCoreApplication of its own).
velkaro_add_test(unsaved_notes_tests tests/files/unsaved_notes_test.cpp LIBS velkaro_smf MAIN own)

velkaro_add_test(core_tests
  tests/core/midi_output_test.cpp
  tests/core/wait_test.cpp
  tests/core/note_entry_test.cpp
  tests/core/playback_test.cpp
  tests/core/note_editing_test.cpp
  tests/core/quantize_test.cpp
  tests/core/metronome_test.cpp
  tests/core/note_list_test.cpp
  tests/core/note_time_index_test.cpp
  tests/core/note_history_test.cpp
  tests/core/played_notes_test.cpp
  tests/core/polling_loop_test.cpp
  tests/core/key_lights_test.cpp
  tests/core/midi_input_test.cpp
  LIBS velkaro_fakes)

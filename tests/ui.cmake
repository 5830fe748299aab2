# Tests of the main window, on the offscreen platform.
velkaro_add_test(ui_tests
  tests/ui/MainFormLayoutTest.cpp
  tests/ui/MainFormTest.cpp
  tests/ui/ErrorReportTest.cpp
  tests/ui/PromptsTest.cpp
  tests/ui/WiringTest.cpp
  tests/ui/MidiInputWindowTest.cpp
  tests/ui/StartupTest.cpp
  tests/ui/MouseInstrumentsTest.cpp
  tests/ui/NoteListWindowTest.cpp
  tests/ui/FilesWindowTest.cpp
  tests/ui/TrayAboutTest.cpp
  tests/ui/SafetyNetTest.cpp
  tests/ui/MidiLoadWindowTest.cpp
  tests/ui/BeatWindowTest.cpp
  tests/ui/AudioFileWindowTest.cpp
  tests/ui/NoteFileCommandsTest.cpp
  tests/ui/PianoRollWindowTest.cpp
  tests/ui/EditWindowTest.cpp
  MAIN window OFFSCREEN)

# The real program: how it ends.
if(TARGET velkaro AND NOT WIN32)
  foreach(way esc ctrl-d nodisplay)
    add_test(NAME velkaro_exit_${way}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/ui/velkaro_exit_test.sh $<TARGET_FILE:velkaro> ${way})
    set_tests_properties(velkaro_exit_${way} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  endforeach()
endif()

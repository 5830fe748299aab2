# Tests of the main window, on the offscreen platform.
add_executable(ui_tests
  tests/ui/UiTestMain.cpp
  tests/ui/UiSupport.cpp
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
  tests/ui/NoteFileCommandsTest.cpp
)
set_target_properties(ui_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(ui_tests PRIVATE VELKARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(ui_tests PRIVATE velkaro_ui velkaro_fakes Qt6::Test GTest::gtest GTest::gmock)
gtest_discover_tests(ui_tests
  DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The real program: how it ends.
if(TARGET velkaro AND NOT WIN32)
  foreach(way esc ctrl-d nodisplay)
    add_test(NAME velkaro_exit_${way}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/ui/velkaro_exit_test.sh $<TARGET_FILE:velkaro> ${way})
    set_tests_properties(velkaro_exit_${way} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  endforeach()
  # They drive their own X server with the keyboard; one at a time.
  set_tests_properties(velkaro_exit_esc velkaro_exit_ctrl-d PROPERTIES RUN_SERIAL TRUE)
endif()

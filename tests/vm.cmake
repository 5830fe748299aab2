# The VM lane's tests (scripts/test-vm.sh runs them, labelled "vm", in a VM
# with a real kernel: the ALSA sequencer, VirMIDI, uinput). Elsewhere they
# skip: this machine has no /dev/snd/seq or /dev/uinput.
if(NOT WIN32)
  pkg_check_modules(ALSA_FOR_TESTS REQUIRED IMPORTED_TARGET alsa)
  add_executable(alsa_seq_tests tests/vm/alsa_seq_test.cpp tests/keys/QtTestMain.cpp)
  target_link_libraries(alsa_seq_tests PRIVATE
    velkaro_fakes velkaro_midi_linux PkgConfig::ALSA_FOR_TESTS GTest::gtest)
  gtest_discover_tests(alsa_seq_tests DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS vm TIMEOUT 300 RUN_SERIAL TRUE)
endif()
if(NOT WIN32)
  add_executable(evdev_uinput_tests tests/vm/evdev_uinput_test.cpp tests/keys/QtTestMain.cpp)
  target_link_libraries(evdev_uinput_tests PRIVATE velkaro_performance GTest::gtest Qt6::Gui)
  target_compile_definitions(evdev_uinput_tests PRIVATE VELKARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(evdev_uinput_tests DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS vm TIMEOUT 120 RUN_SERIAL TRUE)
endif()
# The whole program on the VM's sequencer and a uinput keyboard, read by
# aseqdump.
if(TARGET velkaro AND NOT WIN32)
  add_test(NAME vm_program_alsa_and_evdev
    COMMAND ${CMAKE_SOURCE_DIR}/tests/vm/program_test.sh $<TARGET_FILE:velkaro>)
  set_tests_properties(vm_program_alsa_and_evdev PROPERTIES
    LABELS vm SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
endif()

# The VM lane's tests (scripts/test-vm.sh runs them, labelled "vm", in a VM
# with a real kernel: the ALSA sequencer, VirMIDI, uinput). Elsewhere they
# skip: this machine has no /dev/snd/seq or /dev/uinput.
if(NOT WIN32)
  pkg_check_modules(ALSA_FOR_TESTS REQUIRED IMPORTED_TARGET alsa)
  velkaro_add_test(alsa_seq_tests tests/vm/alsa_seq_test.cpp LIBS velkaro_fakes velkaro_midi_linux PkgConfig::ALSA_FOR_TESTS
    MAIN gui DISCOVERY_TIMEOUT 120 PROPERTIES LABELS vm TIMEOUT 300 RUN_SERIAL TRUE)
endif()
if(NOT WIN32)
  velkaro_add_test(evdev_uinput_tests tests/vm/evdev_uinput_test.cpp LIBS velkaro_performance
    MAIN gui DISCOVERY_TIMEOUT 120 PROPERTIES LABELS vm TIMEOUT 120 RUN_SERIAL TRUE)
endif()
# The whole program on the VM's sequencer and a uinput keyboard, read by
# aseqdump.
if(TARGET velkaro AND NOT WIN32)
  add_test(NAME vm_program_alsa_and_evdev
    COMMAND ${CMAKE_SOURCE_DIR}/tests/vm/program_test.sh $<TARGET_FILE:velkaro>)
  set_tests_properties(vm_program_alsa_and_evdev PROPERTIES
    LABELS vm SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
endif()

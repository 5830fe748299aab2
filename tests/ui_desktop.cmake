# The tray and the desktop-wide keyboard on a private desktop with a
# notification area (Xvfb, PulseAudio's null sink and the tray host trayer);
# skipped where those tools are missing. Each has a desktop of its own (its
# own X server and audio server), so they run beside the other tests.
if(NOT WIN32)
  if(TARGET ui_tests)
    add_test(NAME ui_tray_with_notification_area
      COMMAND ${CMAKE_SOURCE_DIR}/tests/ui/background_catch_test.sh tray-tests $<TARGET_FILE:ui_tests>)
    set_tests_properties(ui_tray_with_notification_area PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT 120)
  endif()
  # The note roll on the X server, at 100 % and at 200 %: its pixels, its
  # keys and its window's activation (skipped without a display).
  if(TARGET ui_tests)
    foreach(scale 1 2)
      add_test(NAME ui_piano_roll_x11_scale_${scale}
        COMMAND sh -c "test -n \"$DISPLAY\" || exit 77; exec \"$0\" --gtest_filter='PianoRoll.*'"
          $<TARGET_FILE:ui_tests>)
      set_tests_properties(ui_piano_roll_x11_scale_${scale} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_SCALE_FACTOR=${scale}"
        SKIP_RETURN_CODE 77 TIMEOUT 180 RESOURCE_LOCK display)
    endforeach()
  endif()
  # The desktop-wide keyboard against our own dialogs and menus: XTest types
  # into them on the run's X server (skipped without one), one user of the
  # display at a time.
  if(TARGET ui_tests AND TARGET velkaro_performance)
    velkaro_add_test(ui_desktop_keys_tests tests/ui/OwnDialogKeysTest.cpp
      LIBS velkaro_performance PkgConfig::XTST PkgConfig::X11LIBS MAIN window PROPERTIES RESOURCE_LOCK display TIMEOUT 120)
  endif()
  if(TARGET velkaro)
    add_test(NAME velkaro_unsaved_notes
      COMMAND ${CMAKE_SOURCE_DIR}/tests/ui/unsaved_notes_test.sh $<TARGET_FILE:velkaro>)
    set_tests_properties(velkaro_unsaved_notes PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT 180)
    # A Wayland session: a headless sway beside the X server.
    add_test(NAME velkaro_wayland_session
      COMMAND ${CMAKE_SOURCE_DIR}/tests/ui/wayland_session_test.sh $<TARGET_FILE:velkaro>)
    set_tests_properties(velkaro_wayland_session PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT 120)
    # The program on a private PipeWire session whose servers are killed
    # mid-note and started again.
    add_test(NAME velkaro_pipewire_restart
      COMMAND ${CMAKE_SOURCE_DIR}/tests/ui/pipewire_restart_test.sh $<TARGET_FILE:velkaro>)
    set_tests_properties(velkaro_pipewire_restart PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT 180)
    # The metronome heard at a PipeWire desktop's null sink: its clicks on
    # the beat, the count-in, nothing of it in the list (one timing test at
    # a time: "audio_clock").
    add_test(NAME velkaro_metronome_sound
      COMMAND ${CMAKE_SOURCE_DIR}/tests/ui/metronome_sound_test.sh $<TARGET_FILE:velkaro>)
    set_tests_properties(velkaro_metronome_sound PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT 180 RESOURCE_LOCK audio_clock)
    add_test(NAME velkaro_background_key_catching
      COMMAND ${CMAKE_SOURCE_DIR}/tests/ui/background_catch_test.sh program $<TARGET_FILE:velkaro>)
    set_tests_properties(velkaro_background_key_catching PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT 180)
  endif()
endif()

# `cmake --install` into a scratch prefix: the program, a valid desktop entry
# that starts it and names an installed icon. desktop-file-validate (package
# desktop-file-utils) checks the entry where it is installed.
if(TARGET velkaro AND NOT WIN32)
  set(_prefix ${CMAKE_BINARY_DIR}/install-test)
  add_test(NAME velkaro_install
    COMMAND sh -c "
      set -e
      rm -rf \"$1\"
      \"$2\" --install \"$3\" --prefix \"$1\" >/dev/null
      entry=\"$1/share/applications/velkaro.desktop\"
      test -x \"$1/bin/velkaro\"
      grep -qx 'Exec=velkaro' \"$entry\"
      grep -qx 'Icon=velkaro' \"$entry\"
      grep -qx 'Name=Velkaro' \"$entry\"
      grep -q '^Comment\\[ru\\]=Клавишный MIDI-инструмент' \"$entry\"
      test -f \"$1/share/icons/hicolor/scalable/apps/velkaro.svg\"
      for size in 16 32 48 64; do
        test -f \"$1/share/icons/hicolor/\${size}x\${size}/apps/velkaro.png\"
      done
      if command -v desktop-file-validate >/dev/null; then
        out=$(desktop-file-validate \"$entry\")
        test -z \"$out\" || { echo \"$out\"; exit 1; }
      fi
      rm -rf \"$1\"
    " velkaro_install ${_prefix} ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
  set_tests_properties(velkaro_install PROPERTIES TIMEOUT 60)
endif()

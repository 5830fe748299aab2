# Tests of the desktop key-state sources.

# The keycode table, the latch and the choice of source: plain C++.
velkaro_add_test(keys_logic_tests tests/keys/PhysicalKeysTest.cpp tests/keys/KeySourceChoiceTest.cpp
  LIBS velkaro_performance)

if(WIN32)
  # GetAsyncKeyState and the keyboard hook under Wine, with another Wine
  # program in front, typed into through XTest (tests/keys/win_desktop_keys_test.sh).
  add_executable(keys_win_desktop_check tests/keys/WinDesktopKeysCheck.cpp)
  target_link_libraries(keys_win_desktop_check PRIVATE velkaro_performance Qt6::Gui)
  add_test(NAME keys_win_desktop
    COMMAND ${CMAKE_SOURCE_DIR}/tests/keys/win_desktop_keys_test.sh $<TARGET_FILE:keys_win_desktop_check>)
  set_tests_properties(keys_win_desktop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RESOURCE_LOCK display)
else()
  # The application's own key events, on the offscreen platform.
  velkaro_add_test(keys_window_tests tests/keys/WindowKeySourceTest.cpp LIBS velkaro_performance MAIN gui)

  # The kernel's keyboards (evdev), on fake device and sysfs folders.
  velkaro_add_test(keys_evdev_tests tests/keys/EvdevKeySourceTest.cpp LIBS velkaro_performance MAIN gui)
  # A node's mode denies only an ordinary user: those cases run as one.
  add_test(NAME keys_evdev_as_ordinary_user
    COMMAND ${CMAKE_SOURCE_DIR}/tests/robust/as_ordinary_user.sh
            $<TARGET_FILE:keys_evdev_tests> --gtest_filter=EvdevAsOrdinaryUser.*)
  set_tests_properties(keys_evdev_as_ordinary_user PROPERTIES SKIP_RETURN_CODE 77)

  # The whole X desktop, on the display of $DISPLAY (skipped without one).
  # They press keys on the run's display and take its focus: one user of the
  # display at a time (the lock "display").
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  velkaro_add_test(keys_x11_tests tests/keys/X11KeySourceTest.cpp
    LIBS velkaro_performance PkgConfig::XTST PkgConfig::X11LIBS MAIN x11 PROPERTIES RESOURCE_LOCK display)
endif()

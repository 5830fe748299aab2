# Tests of the desktop key-state sources.

# The keycode table, the latch and the choice of source: plain C++.
add_executable(keys_logic_tests tests/keys/PhysicalKeysTest.cpp tests/keys/KeySourceChoiceTest.cpp)
target_link_libraries(keys_logic_tests PRIVATE velkaro_performance GTest::gtest_main)
gtest_discover_tests(keys_logic_tests DISCOVERY_MODE PRE_TEST)

if(WIN32)
  # GetAsyncKeyState and the keyboard hook under Wine, with another Wine
  # program in front, typed into through XTest (tests/keys/win_desktop_keys_test.sh).
  add_executable(keys_win_desktop_check tests/keys/WinDesktopKeysCheck.cpp)
  target_link_libraries(keys_win_desktop_check PRIVATE velkaro_performance Qt6::Gui)
  add_test(NAME keys_win_desktop
    COMMAND ${CMAKE_SOURCE_DIR}/tests/keys/win_desktop_keys_test.sh $<TARGET_FILE:keys_win_desktop_check>)
  set_tests_properties(keys_win_desktop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)
else()
  # The application's own key events, on the offscreen platform.
  add_executable(keys_window_tests
    tests/keys/WindowKeySourceTest.cpp
    tests/keys/QtTestMain.cpp
  )
  target_link_libraries(keys_window_tests PRIVATE velkaro_performance GTest::gtest Qt6::Gui)
  gtest_discover_tests(keys_window_tests DISCOVERY_MODE PRE_TEST)

  # The kernel's keyboards (evdev), on fake device and sysfs folders.
  add_executable(keys_evdev_tests
    tests/keys/EvdevKeySourceTest.cpp
    tests/keys/QtTestMain.cpp
  )
  target_link_libraries(keys_evdev_tests PRIVATE velkaro_performance GTest::gtest Qt6::Gui)
  gtest_discover_tests(keys_evdev_tests DISCOVERY_MODE PRE_TEST)
  # A node's mode denies only an ordinary user: those cases run as one.
  add_test(NAME keys_evdev_as_ordinary_user
    COMMAND ${CMAKE_SOURCE_DIR}/tests/robust/as_ordinary_user.sh
            $<TARGET_FILE:keys_evdev_tests> --gtest_filter=EvdevAsOrdinaryUser.*)
  set_tests_properties(keys_evdev_as_ordinary_user PROPERTIES SKIP_RETURN_CODE 77)

  # The whole X desktop, on the display of $DISPLAY (skipped without one).
  # They press keys on the shared display and take its focus, so they run
  # alone.
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  add_executable(keys_x11_tests
    tests/keys/X11KeySourceTest.cpp
    tests/keys/QtTestMain.cpp
  )
  target_compile_definitions(keys_x11_tests PRIVATE KEYS_TEST_ON_X11)
  target_compile_options(keys_x11_tests PRIVATE -Wall -Wextra)
  target_link_libraries(keys_x11_tests PRIVATE
    velkaro_performance GTest::gtest Qt6::Gui PkgConfig::XTST PkgConfig::X11LIBS)
  gtest_discover_tests(keys_x11_tests DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE)
endif()

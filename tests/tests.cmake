find_package(GTest REQUIRED)
include(GoogleTest)
# Tests are listed when ctest runs, not when they are built: building needs
# no display and starts no test program.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The tests' shared support (tests/support/: one namespace,
# velkaro::testing) and their mains, each compiled once:
#   velkaro_test_main_gui    - GoogleTest inside a QGuiApplication on the
#                              offscreen platform
#   velkaro_test_main_x11    - the same on the X display when one answers
#                              (else offscreen)
#   velkaro_test_main_window - inside the program's application object, with
#                              the window tests' support (tests/ui/UiSupport.h)
add_library(velkaro_test_support INTERFACE)
target_include_directories(velkaro_test_support INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(velkaro_test_support INTERFACE GTest::gtest GTest::gmock Qt6::Core)

add_library(velkaro_test_main_gui STATIC tests/support/GuiTestMain.cpp)
target_link_libraries(velkaro_test_main_gui PUBLIC velkaro_test_support Qt6::Gui)
if(NOT WIN32)
  add_library(velkaro_test_main_x11 STATIC tests/support/GuiTestMain.cpp)
  target_compile_definitions(velkaro_test_main_x11 PRIVATE VELKARO_TEST_ON_X11)
  target_link_libraries(velkaro_test_main_x11 PUBLIC velkaro_test_support Qt6::Gui PRIVATE PkgConfig::X11LIBS)
endif()
add_library(velkaro_test_main_window STATIC tests/ui/UiTestMain.cpp tests/ui/UiSupport.cpp)
target_link_libraries(velkaro_test_main_window PUBLIC velkaro_test_support velkaro_ui velkaro_fakes Qt6::Test)
target_compile_definitions(velkaro_test_main_window PRIVATE VELKARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# velkaro_add_test(NAME SOURCE... [LIBS LIB...] [MAIN gtest|gui|x11|window|own]
#                  [PROPERTIES PROP VALUE...] [DISCOVERY_TIMEOUT SECONDS]
#                  [OFFSCREEN] [NO_DISCOVERY])
# One GoogleTest program and its tests, as ctest lists them when it runs:
#   LIBS        what the sources use (linked privately); the test support,
#               GoogleTest and GoogleMock come with every test
#   MAIN        gtest (the default): GoogleTest's own main; gui, x11, window:
#               the shared mains above; own: the sources hold main()
#   PROPERTIES  test properties of every test of the program (TIMEOUT,
#               RUN_SERIAL, RESOURCE_LOCK, LABELS...)
#   OFFSCREEN   runs them on Qt's offscreen platform (QT_QPA_PLATFORM)
#   NO_DISCOVERY  builds the program only (the caller adds its tests)
# Every test program sees VELKARO_SOURCE_DIR, the source root.
function(velkaro_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OFFSCREEN;NO_DISCOVERY" "MAIN;DISCOVERY_TIMEOUT" "LIBS;PROPERTIES")
  if(NOT arg_MAIN)
    set(arg_MAIN gtest)
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_compile_definitions(${name} PRIVATE VELKARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${arg_LIBS} velkaro_test_support)
  if(arg_MAIN STREQUAL "gtest")
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  elseif(arg_MAIN MATCHES "^(gui|x11|window)$")
    target_link_libraries(${name} PRIVATE velkaro_test_main_${arg_MAIN})
  elseif(NOT arg_MAIN STREQUAL "own")
    message(FATAL_ERROR "velkaro_add_test(${name}): MAIN is gtest, gui, x11, window or own, not ${arg_MAIN}")
  endif()
  if(arg_NO_DISCOVERY)
    return()
  endif()
  set(properties ${arg_PROPERTIES})
  if(arg_OFFSCREEN)
    list(APPEND properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  set(discovery)
  if(arg_DISCOVERY_TIMEOUT)
    set(discovery DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT})
  endif()
  if(properties)
    gtest_discover_tests(${name} ${discovery} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} ${discovery})
  endif()
endfunction()

# Windows has no built-in synthesizer and no desktop of ours to drive: the
# synth and ui_desktop parts are Linux's; on Windows the tests run under Wine.
foreach(part core ui synth keys demo files robust ui_desktop package vm)
  if(WIN32 AND part MATCHES "^(synth|ui_desktop)$")
    continue()
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${part}.cmake)
    include(tests/${part}.cmake)
  endif()
endforeach()

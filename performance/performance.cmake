# velkaro_performance: the key map, the keyboard loop, the on-screen keys,
# the instruments and the desktop key-state sources.
add_library(velkaro_performance STATIC
  performance/BeatKeeper.cpp
  performance/InputMenu.cpp
  performance/InputPlayer.cpp
  performance/KeyLights.cpp
  performance/KeyMap.cpp
  performance/KeySourceChoice.cpp
  performance/MouseKeys.cpp
  performance/OnScreenKeys.cpp
  performance/PlayedNotes.cpp
  performance/PollingLoop.cpp
  performance/Recorder.cpp
  performance/PhysicalKeys.cpp
)
set_target_properties(velkaro_performance PROPERTIES AUTOMOC ON)
velkaro_folder_library(velkaro_performance performance midi core)
# Its headers need midi/ and Qt Core; Qt Gui only its sources (the key events, the screen).
target_link_libraries(velkaro_performance PUBLIC velkaro_midi Qt6::Core PRIVATE Qt6::Gui)
if(WIN32)
  # GetAsyncKeyState reads the whole desktop itself; a keyboard hook wakes
  # the loop.
  target_sources(velkaro_performance PRIVATE performance/DesktopKeySource_win.cpp)
else()
  # X11: the whole desktop by physical key (XInput2); Wayland: the kernel's
  # keyboards where the user may read them; elsewhere the application's own
  # key events.
  target_sources(velkaro_performance PRIVATE
    performance/DesktopKeySource.cpp
    performance/EvdevDevices.cpp
    performance/EvdevKeySource.cpp
    performance/WindowKeySource.cpp
    performance/X11KeySource.cpp
  )
  target_link_libraries(velkaro_performance PRIVATE PkgConfig::X11LIBS)
endif()

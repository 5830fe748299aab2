# velkaro_keys: desktop key-state sources.
add_library(velkaro_keys STATIC
  performance/DesktopKeySource.cpp
  performance/PhysicalKeys.cpp
)
set_target_properties(velkaro_keys PROPERTIES AUTOMOC ON)
target_compile_options(velkaro_keys PRIVATE -Wall -Wextra)
target_link_libraries(velkaro_keys PUBLIC velkaro_core Qt6::Core Qt6::Gui)
if(WIN32)
  # GetAsyncKeyState reads the whole desktop itself.
else()
  # X11: the whole desktop by physical key (XInput2); elsewhere the
  # application's own key events.
  target_sources(velkaro_keys PRIVATE
    performance/WindowKeySource.cpp
    performance/X11KeySource.cpp
  )
  target_compile_definitions(velkaro_keys PRIVATE VELKARO_HAVE_X11)
  target_link_libraries(velkaro_keys PRIVATE PkgConfig::X11LIBS)
endif()

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# The window side of the instrument.
add_library(velkaro_ui STATIC
  app/AboutBox.cpp
  app/ErrorReport.cpp
  app/FileDialogs.cpp
  app/NoteListBox.cpp
  app/LoopDriver.cpp
  app/KeyPanel.cpp
  app/MainForm.cpp
  app/SimpleCombo.cpp
  app/Startup.cpp
  app/velkaro.qrc
)
if(WIN32)
  target_sources(velkaro_ui PRIVATE app/QuitSignals_win.cpp)
else()
  target_sources(velkaro_ui PRIVATE app/QuitSignals_posix.cpp)
endif()
target_link_libraries(velkaro_ui PUBLIC velkaro_core velkaro_files Qt6::Widgets)
target_compile_options(velkaro_ui PRIVATE -Wall -Wextra)

# The program.
add_executable(velkaro app/main.cpp)
target_link_libraries(velkaro PRIVATE velkaro_ui velkaro_midi velkaro_keys)

# Installation: the program, its desktop entry and its icon.
include(app/install.cmake)

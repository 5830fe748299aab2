set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# velkaro_ui: start-up, the window, its menus and dialogs, the tray; it says
# in Russian what the folders below it report.
add_library(velkaro_ui STATIC
  app/AboutBox.cpp
  app/BeatCommands.cpp
  app/EditCommands.cpp
  app/ErrorReport.cpp
  app/FileDialogs.cpp
  app/Instrument.cpp
  app/KeyboardWidget.cpp
  app/NoteFileCommands.cpp
  app/NoteListModel.cpp
  app/NoteListWidget.cpp
  app/PianoRollView.cpp
  app/PianoRollWindow.cpp
  app/LoopDriver.cpp
  app/MetronomeTimer.cpp
  app/LoopPorts.cpp
  app/KeyPanel.cpp
  app/MainForm.cpp
  app/MenuPrinter.cpp
  app/ProgramIcon.cpp
  app/Prompts.cpp
  app/SimpleCombo.cpp
  app/Startup.cpp
  app/Texts.cpp
  app/velkaro.qrc
)
if(WIN32)
  target_sources(velkaro_ui PRIVATE app/QuitSignals_win.cpp app/PlatformStyle_win.cpp)
else()
  target_sources(velkaro_ui PRIVATE app/QuitSignals_posix.cpp app/PlatformStyle_posix.cpp)
endif()
velkaro_folder_library(velkaro_ui app performance notes smf midi core)
target_link_libraries(velkaro_ui PUBLIC
  velkaro_performance velkaro_smf velkaro_notes velkaro_midi velkaro_core Qt6::Widgets)

# The program.
add_executable(velkaro app/main.cpp)
if(WIN32)
  # A window program (no console), with its icon and version.
  enable_language(RC)
  target_sources(velkaro PRIVATE app/windows/velkaro.rc)
  set_target_properties(velkaro PROPERTIES WIN32_EXECUTABLE ON)
endif()
target_link_libraries(velkaro PRIVATE velkaro_ui)
if(NOT WIN32)
  # The program loads its MIDI module at run time (velkaro-midi.so beside it).
  add_dependencies(velkaro velkaro_midi_module)
endif()

# Installation: the program, its desktop entry and its icon.
include(app/install.cmake)

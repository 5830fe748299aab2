# velkaro_core: what every folder shares: the process-wide state, the command
# error, the clock, the entry text and the safe file write (Qt Core only).
add_library(velkaro_core STATIC
  core/Clock.cpp
  core/CommandError.cpp
  core/FileIO.cpp
  core/NoteEntryText.cpp
)
velkaro_folder_library(velkaro_core core)
target_link_libraries(velkaro_core PUBLIC Qt6::Core)

# velkaro_files: the Standard MIDI File builder, the MIDI export and the text
# note files and the recovery file of unsaved notes. Qt Core only (QSaveFile,
# QFile); no window.
add_library(velkaro_files STATIC
  smf/MidiFile.cpp
  smf/MidiExport.cpp
  smf/FileIO.cpp
  notes/TextFiles.cpp
  notes/UnsavedNotes.cpp
)
target_include_directories(velkaro_files PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(velkaro_files PUBLIC velkaro_core Qt6::Core)
target_compile_options(velkaro_files PRIVATE -Wall -Wextra)

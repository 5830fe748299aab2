# velkaro_notes: the melody's list, the note entries and their parse rule, the playback, the
# editing commands, the text note files, the unsaved notes and the demo tunes.
add_library(velkaro_notes STATIC
  notes/DemoTunes.cpp
  notes/NoteEditing.cpp
  notes/NoteEntry.cpp
  notes/NoteHistory.cpp
  notes/NoteList.cpp
  notes/NoteTimeIndex.cpp
  notes/Playback.cpp
  notes/TextFiles.cpp
  notes/UnsavedNotes.cpp
)
velkaro_folder_library(velkaro_notes notes midi core)
target_link_libraries(velkaro_notes PUBLIC velkaro_midi velkaro_core Qt6::Core)

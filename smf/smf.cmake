# velkaro_smf: the Standard MIDI File builder, the MIDI export and the reader
# that opens a MIDI file into the note list.
add_library(velkaro_smf STATIC
  smf/MidiFile.cpp
  smf/MidiExport.cpp
  smf/MidiImport.cpp
)
velkaro_folder_library(velkaro_smf smf notes core)
target_link_libraries(velkaro_smf PUBLIC velkaro_notes velkaro_core Qt6::Core)

# velkaro_smf: the Standard MIDI File builder and the MIDI export.
add_library(velkaro_smf STATIC
  smf/MidiFile.cpp
  smf/MidiExport.cpp
)
velkaro_folder_library(velkaro_smf smf notes core)
target_link_libraries(velkaro_smf PUBLIC velkaro_notes velkaro_core Qt6::Core)

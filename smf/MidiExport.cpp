#include "smf/MidiExport.h"

#include "notes/NoteEntry.h"
#include "core/FileIO.h"

namespace velkaro {

int32_t ExportProgram(int32_t instrumentIndex) {
    return instrumentIndex >= 0 && instrumentIndex <= 127 ? instrumentIndex : 0;
}

smf::Bytes BuildMidiExport(const std::vector<std::string>& entries, int32_t tempoBpm,
                           int32_t instrumentIndex) {
    std::vector<ParsedEntry> notes;
    notes.reserve(entries.size());
    for (const std::string& entry : entries) notes.push_back(ParseNoteEntry(entry));

    smf::MidiFileBuilder builder;
    builder.BeginMidiFile(kExportDivision, tempoBpm, kSignatureText, ExportProgram(instrumentIndex));
    for (const ParsedEntry& e : notes) {
        if (e.note >= 0 && e.note <= 127)
            builder.AddNote(0, e.note, e.duration);
        else
            builder.AddRest(e.duration);
    }
    return builder.FinishMidiFile();
}

WriteResult SaveMidiFile(const QString& fileName, const smf::Bytes& bytes) {
    return WriteFileSafely(fileName,
                           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

WriteResult ExportMidiFile(const std::vector<std::string>& entries, int32_t tempoBpm,
                           int32_t instrumentIndex, const QString& fileName) {
    return SaveMidiFile(fileName, BuildMidiExport(entries, tempoBpm, instrumentIndex));
}

}  // namespace velkaro

#pragma once
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileIO.h"
#include "smf/MidiFile.h"

// The MIDI file export command without its dialog: the note list, the file
// tempo and the instrument make the bytes of a one-track Standard MIDI File,
// which are then saved.

namespace velkaro {

inline constexpr int32_t kExportDivision = smf::kDefaultDivision;  // ticks per quarter note
inline constexpr std::string_view kSignatureText = "Xo's Velkaro";

// The exported files' extension.
inline constexpr const char* kMidiDefaultSuffix = "mid";
inline constexpr char16_t kMidiExtension[] = u".mid";

// The program change of the file: the selected instrument, or 0 when none
// (-1) or anything outside 0..127 is selected.
int32_t ExportProgram(int32_t instrumentIndex);

// The file's bytes. Every entry is parsed first (ParseNoteEntry); an entry
// that does not convert throws its CommandError and nothing is built.
// Note -1 and every note outside 0..127 become silence of their length, which
// shifts the next note (or the end of track); every note starts where the
// previous entry ended.
smf::Bytes BuildMidiExport(const std::vector<std::string>& entries, int32_t tempoBpm,
                           int32_t instrumentIndex);

// Writes the bytes (QSaveFile: the old file stays as it was unless every byte
// reached the disk).
WriteResult SaveMidiFile(const QString& fileName, const smf::Bytes& bytes);

// Both steps: build (throwing the conversion error of a bad entry, before
// any file is touched), then save.
WriteResult ExportMidiFile(const std::vector<std::string>& entries, int32_t tempoBpm,
                           int32_t instrumentIndex, const QString& fileName);

}  // namespace velkaro

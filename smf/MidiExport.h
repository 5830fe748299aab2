#pragma once
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "smf/MidiFile.h"

// The MIDI file export command without its dialog: the note list, the file
// tempo and the instrument make the bytes of a one-track Standard MIDI File,
// which are then saved.

namespace velkaro {

inline constexpr int32_t kExportDivision = smf::kDefaultDivision;  // ticks per quarter note
inline constexpr std::string_view kSignatureText = "Xo's Velkaro";

// The save dialog as the export sets it up before each use (its title,
// "Сохранить ноты", is the dialog's own and shared with the text save).
inline constexpr const char* kMidiDialogFilter = "MIDI-файлы(*.mid)";  // Qt name filter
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

// What the window shows in a message box with the error icon and an OK button
// when the file cannot be written. Texts are UTF-8.
struct MidiSaveFailure {
    std::string caption;
    std::string text;
    bool operator==(const MidiSaveFailure&) const = default;
};

// Writes the bytes (QSaveFile: the old file stays as it was unless every byte
// reached the disk). Nothing when it worked.
std::optional<MidiSaveFailure> SaveMidiFile(const QString& fileName, const smf::Bytes& bytes);

// Both steps: build (throwing the conversion error of a bad entry, before
// any file is touched), then save.
std::optional<MidiSaveFailure> ExportMidiFile(const std::vector<std::string>& entries,
                                              int32_t tempoBpm, int32_t instrumentIndex,
                                              const QString& fileName);

// The file-tempo slider's hint for a position.
std::string FileTempoHint(int32_t position);

}  // namespace velkaro

#pragma once
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileIO.h"

// Text note files: one entry a line, every line ended by CR LF, bytes kept
// exactly as they are (no encoding is applied in either direction).

namespace velkaro {

// The note files' extension.
inline constexpr const char* kTextDefaultSuffix = "txt";
inline constexpr char16_t kTextExtension[] = u".txt";

// Bounds of what a load accepts, so that no file can exhaust the memory or
// freeze the list: the text (up to a zero byte) may be at most this long, and
// so may each of its lines. A million recorded notes take about 9 MB.
inline constexpr size_t kMaxNoteFileBytes = size_t{32} << 20;
inline constexpr size_t kMaxNoteLineBytes = size_t{64} << 10;
// And so is the number of lines: every line becomes an entry of the list,
// which costs some hundred bytes however short the line (a file of empty
// lines would otherwise take gigabytes).
inline constexpr size_t kMaxNoteLines = size_t{1} << 20;

// Splits bytes into lines as they arrive, in pieces of any size: a line ends
// at CR LF, CR or LF; a break at the very end adds no line; an empty line
// between two breaks is an empty entry; a zero byte ends the text.
class NoteTextReader {
public:
    explicit NoteTextReader(size_t maxLineBytes = kMaxNoteLineBytes) : maxLine_(maxLineBytes) {}

    // Takes the next bytes; returns how many of them belong to the text (all
    // of them, or those before a zero byte).
    size_t Feed(std::string_view bytes);
    // A zero byte was met: nothing more belongs to the text.
    bool Ended() const { return ended_; }
    // A line grew beyond the bound; its bytes past the bound were dropped.
    bool LineTooLong() const { return tooLong_; }
    // The lines ended so far.
    size_t LineCount() const { return lines_.size(); }
    // The lines, the last one included.
    std::vector<std::string> Finish();

private:
    void EndLine();

    size_t maxLine_;
    std::vector<std::string> lines_;
    std::string line_;
    bool afterCr_ = false;  // a CR just ended a line: an LF right after it belongs to it
    bool ended_ = false;
    bool tooLong_ = false;
};

// All the lines of a text at once (no bound on the line length).
std::vector<std::string> SplitNoteText(std::string_view bytes);
// The file's bytes: every entry followed by CR LF.
std::string NoteFileText(const std::vector<std::string>& entries);

// Reads a note file. Throws CommandError: CannotOpen when it cannot be
// opened, ReadFailed when reading fails, and FileTooLarge, TooManyLines or
// LineTooLong with the bound when it breaks one of those above.
std::vector<std::string> LoadNoteFile(const QString& fileName);
// Writes a note file through a temporary file, so a failed save leaves the
// old file as it was. Returns, as every save does, Ok, CannotCreate when it
// cannot be created or WriteFailed when not every byte was written.
WriteResult SaveNoteFile(const QString& fileName, const std::vector<std::string>& entries);

}  // namespace velkaro

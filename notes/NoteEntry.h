#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/NoteEntryText.h"  // MakeNoteEntry

namespace velkaro {

// The integer conversion used for entries and edit boxes: leading blanks
// skipped; decimal digits with an optional sign, or hexadecimal digits after
// "$", "x", "X", "0x", "0X" taken as a 32-bit pattern; nothing may follow the
// digits. Nothing when the text does not convert.
std::optional<int32_t> TryStrToInt(std::string_view text);
// As above, failing with CommandError NotAnInteger naming the text.
int32_t StrToInt(std::string_view text);
// As above, giving the default instead of failing.
int32_t StrToIntDef(std::string_view text, int32_t def);

struct ParsedEntry {
    int32_t note;
    int32_t duration;
    bool operator==(const ParsedEntry&) const = default;
};

// Splits an entry: the note is the text before the last "(", the duration
// the text between it and the last character (which is dropped unseen). The
// duration text is converted first. Fails with the conversion error.
ParsedEntry ParseNoteEntry(std::string_view entry);
// The same rule without the failure: nothing when the entry does not parse.
std::optional<ParsedEntry> TryParseNoteEntry(std::string_view entry);

// The list's comma text: entries joined by ","; an entry holding a blank, a
// control character, a double quote or a comma is quoted with inner quotes
// doubled; a list of one empty entry gives "\"\"".
std::string CommaText(const std::vector<std::string>& entries);
// The comma text with one more "," so every entry is followed by one.
std::string MelodyText(const std::vector<std::string>& entries);

// Gives every entry of a comma text the duration d, keeping the text before
// each entry's last "(" (see the note list's equalize command).
std::string EqualizeDurations(std::string_view text, int32_t d);

// Splits a text at every "," (no quoting rules).
std::vector<std::string> SplitAtCommas(std::string_view text);

}  // namespace velkaro

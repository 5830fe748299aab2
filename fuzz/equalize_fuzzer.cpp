// The equalize command's text rewrite. For any text and duration d: one
// piece for every "," before the text's last character, plus one; each piece
// ends with "(d)" and before that keeps the start of its part of the text up
// to (not including) that part's last "(" (nothing when there is none or it
// comes first); rewriting the result again changes nothing. For a list the
// program wrote, every entry keeps its note and gets the duration d.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "notes/NoteEntry.h"

namespace {

using namespace velkaro;

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void CheckText(std::string_view text, int32_t d) {
    const std::string result = EqualizeDurations(text, d);
    if (text.empty()) {
        FUZZ_CHECK(result.empty());
        return;
    }
    const std::string suffix = "(" + std::to_string(d) + ")";
    // The parts: the text without its last character, cut at every ",".
    std::vector<std::string_view> parts;
    {
        const std::string_view body = text.substr(0, text.size() - 1);
        size_t start = 0;
        for (size_t i = 0; i <= body.size(); ++i) {
            if (i == body.size() || body[i] == ',') {
                parts.push_back(body.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    const std::vector<std::string> pieces = SplitAtCommas(result);
    FUZZ_CHECK(pieces.size() == parts.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        const std::string& piece = pieces[k];
        FUZZ_CHECK(EndsWith(piece, suffix));
        const std::string_view kept = std::string_view(piece).substr(0, piece.size() - suffix.size());
        const std::string_view part = parts[k];
        FUZZ_CHECK(part.substr(0, kept.size()) == kept);
        const size_t lastParen = part.rfind('(');
        if (lastParen == std::string_view::npos || lastParen == 0)
            FUZZ_CHECK(kept.empty());
        else
            FUZZ_CHECK(kept.size() == lastParen);
    }
    // Rewriting the result (as a melody text) gives it back.
    FUZZ_CHECK(EqualizeDurations(result + ",", d) == result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const auto mode = in.Take<uint8_t>();
    const auto d = in.Take<int32_t>();
    if (mode & 1) {
        // A list as the program writes it: notes and durations from the input.
        std::vector<std::string> entries;
        std::vector<int32_t> notes;
        while (in.left() >= 4) {
            notes.push_back(in.Take<int32_t>());
            entries.push_back(MakeNoteEntry(notes.back(), in.Take<int32_t>()));
        }
        // The command rewrites the list's comma text.
        const std::string result = EqualizeDurations(CommaText(entries), d);
        const std::vector<std::string> pieces =
            result.empty() ? std::vector<std::string>{} : SplitAtCommas(result);
        FUZZ_CHECK(pieces.size() == entries.size());
        for (size_t k = 0; k < pieces.size(); ++k)
            FUZZ_CHECK(ParseNoteEntry(pieces[k]) == (ParsedEntry{notes[k], d}));
        CheckText(CommaText(entries), d);
    } else {
        CheckText(in.Rest(), d);
    }
    return 0;
}

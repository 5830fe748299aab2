/*
 * Turns entries such as "60(500)" into a note and a duration, and joins or rewrites whole lists of
 * them as comma text. Both entry parsers cut with SplitNoteEntry and convert with TryStrToInt, so
 * they accept the same entries and differ only in how they report failure. CommaText quotes where
 * needed, whereas EqualizeDurations and SplitAtCommas cut at each comma, even one between quotes.
 */
#include "notes/NoteEntry.h"

#include "core/CommandError.h"

namespace velkaro {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<int32_t> TryStrToInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) return std::nullopt;

    size_t hexStart = std::string_view::npos;
    if (s[i] == '$' || s[i] == 'x' || s[i] == 'X')
        hexStart = i + 1;
    else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X'))
        hexStart = i + 2;
    // Hexadecimal takes no sign and may fill all 32 bits, so "$FFFFFFFF" gives -1. Testing the
    // range after each digit keeps the next v * 16 from overflowing.
    if (hexStart != std::string_view::npos) {
        if (hexStart == s.size()) return std::nullopt;
        uint64_t v = 0;
        for (size_t k = hexStart; k < s.size(); ++k) {
            const int d = HexDigit(s[k]);
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<uint64_t>(d);
            if (v > 0xFFFFFFFFull) return std::nullopt;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }

    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        // One above the largest int32_t is let through here for the sake of "-2147483648"; without
        // a minus the same digits fail the test after the loop.
        if (v > 2147483648LL) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) return std::nullopt;
    return static_cast<int32_t>(v);
}

int32_t StrToInt(std::string_view text) {
    if (auto v = TryStrToInt(text)) return *v;
    throw CommandError::NotAnInteger(std::string(text));
}

int32_t StrToIntDef(std::string_view text, int32_t def) { return TryStrToInt(text).value_or(def); }

namespace {

// The two texts of an entry, by the parse rule: the note is the text before
// the last "(", the duration the text between it and the last character.
struct EntryTexts {
    std::string_view note;
    std::string_view duration;
};

// For "60(500)" p is 3, the tail is "(500)" and the texts are "60" and "500". With no "(" or with
// the only one in front, p is 0 or 1 and the note text is empty, so the entry fails to convert
// whatever its duration text holds. "60()" leaves a tail of two characters and so an empty
// duration, which fails too.
EntryTexts SplitNoteEntry(std::string_view s) {
    const size_t L = s.size();
    const size_t lastParen = s.rfind('(');
    const size_t p = lastParen == std::string_view::npos ? 0 : lastParen + 1;  // 1-based
    // The tail starts at p (at 1 when there is no "(") and is at most L - 1 long.
    std::string_view tail;
    if (L > 1) {
        const size_t from = (p == 0 ? 1 : p) - 1;
        tail = s.substr(from, L - 1);
    }
    const std::string_view durationText =
        tail.size() < 3 ? std::string_view{} : tail.substr(1, tail.size() - 2);
    const std::string_view noteText = p <= 1 ? std::string_view{} : s.substr(0, p - 1);
    return {noteText, durationText};
}

}  // namespace

ParsedEntry ParseNoteEntry(std::string_view s) {
    const EntryTexts texts = SplitNoteEntry(s);
    // Converted first, so when both texts are bad the error names the duration's.
    const int32_t duration = StrToInt(texts.duration);
    const int32_t note = StrToInt(texts.note);
    return {note, duration};
}

std::optional<ParsedEntry> TryParseNoteEntry(std::string_view s) {
    const EntryTexts texts = SplitNoteEntry(s);
    const std::optional<int32_t> duration = TryStrToInt(texts.duration);
    if (!duration) return std::nullopt;
    const std::optional<int32_t> note = TryStrToInt(texts.note);
    if (!note) return std::nullopt;
    return ParsedEntry{*note, *duration};
}

namespace {

bool NeedsQuoting(const std::string& e) {
    // Unsigned, since with a signed char the bytes from 0x80 up would compare below the blank and
    // be quoted.
    for (unsigned char c : e)
        if (c <= ' ' || c == '"' || c == ',') return true;
    return false;
}

}  // namespace

std::string CommaText(const std::vector<std::string>& entries) {
    // Without the quotes this list would give the same text as an empty one.
    if (entries.size() == 1 && entries[0].empty()) return "\"\"";
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ',';
        const std::string& e = entries[i];
        if (!NeedsQuoting(e)) {
            out += e;
            continue;
        }
        out += '"';
        for (char c : e) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::string MelodyText(const std::vector<std::string>& entries) { return CommaText(entries) + ","; }

std::string EqualizeDurations(std::string_view t, int32_t d) {
    std::string r;
    const std::string suffix = "(" + std::to_string(d) + ")";
    const size_t L = t.size();
    size_t a = 0;  // 1-based position of the previous separator
    for (size_t i = 1; i <= L; ++i) {
        // With d 100, "60(500),62(250)," gives "60(100),62(100)": the closing comma is the final
        // character left out, so the result has none. A piece with no "(", or with nothing before
        // it, becomes just "(100)".
        if (t[i - 1] != ',' && i != L) continue;
        if (!r.empty()) r += ',';
        // Characters a + 1 .. i - 1: at the last position the final character
        // of the text is left out of the piece.
        const std::string_view piece = t.substr(a, i - 1 - a);
        a = i;
        const size_t paren = piece.rfind('(');
        if (paren != std::string_view::npos && paren > 0) r += piece.substr(0, paren);
        r += suffix;
    }
    return r;
}

std::vector<std::string> SplitAtCommas(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // Gives one piece more than there are commas: "a,b," becomes "a", "b" and an empty one, and an
    // empty text one empty piece.
    for (;;) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

}  // namespace velkaro

// The entry parse rule and its integer conversion, against reference
// versions written from their rules, and the round trip of the written form:
// an entry that parses, written back as the program writes entries, parses
// to the same numbers.
#include <optional>
#include <string>
#include <string_view>

#include "core/CommandError.h"
#include "fuzz/FuzzSupport.h"
#include "notes/NoteEntry.h"

namespace {

using namespace velkaro;

bool IsDec(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return IsDec(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Digits without their leading zeros ("0" stays "0").
std::string_view Significant(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

bool AllOf(std::string_view s, bool (*pred)(char)) {
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}

// The conversion by its rule: blanks skipped; a signed decimal within the
// 32-bit range, or hexadecimal digits after one of the prefixes making at
// most 32 bits; nothing else anywhere.
std::optional<int32_t> ReferenceStrToInt(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (s.substr(0, prefix.size()) != prefix) continue;
        const std::string_view digits = s.substr(prefix.size());
        if (digits.empty() || !AllOf(digits, IsHex)) break;  // "0x.." may not be read as decimal
        const std::string_view sig = Significant(digits);
        if (sig.size() > 8) return std::nullopt;
        uint32_t v = 0;
        for (char c : sig) v = v * 16 + static_cast<uint32_t>(HexValue(c));
        return static_cast<int32_t>(v);
    }
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !AllOf(s, IsDec)) return std::nullopt;
    const std::string_view sig = Significant(s);
    // Compare as digit strings with the bounds of the range.
    const std::string_view limit = negative ? "2147483648" : "2147483647";
    if (sig.size() > limit.size() || (sig.size() == limit.size() && sig > limit)) return std::nullopt;
    int64_t v = 0;
    for (char c : sig) v = v * 10 + (c - '0');
    return static_cast<int32_t>(negative ? -v : v);
}

struct ReferenceParse {
    std::optional<int32_t> note, duration;
    std::string durationText, noteText;
};

// The parse rule step by step, with positions counted from 1 as it is
// stated.
ReferenceParse ReferenceParseEntry(std::string_view s) {
    const size_t L = s.size();
    size_t p = 0;
    for (size_t k = 1; k <= L; ++k)
        if (s[k - 1] == '(') p = k;
    std::string tail;
    if (L > 1)
        for (size_t k = (p == 0 ? 1 : p); k <= L && tail.size() < L - 1; ++k) tail += s[k - 1];
    ReferenceParse r;
    if (tail.size() >= 3) r.durationText = tail.substr(1, tail.size() - 2);
    for (size_t k = 1; p >= 2 && k <= p - 1; ++k) r.noteText += s[k - 1];
    r.duration = ReferenceStrToInt(r.durationText);
    if (r.duration) r.note = ReferenceStrToInt(r.noteText);
    return r;
}

// The conversion error's message as what() gives it (up to a zero byte,
// should the text hold one).
std::string Message(std::string_view text) {
    const std::string message = "'" + std::string(text) + "' is not a valid integer value";
    return message.c_str();
}

void CheckEntry(std::string_view entry) {
    // The conversion, on the whole text.
    const std::optional<int32_t> value = TryStrToInt(entry);
    FUZZ_CHECK(value == ReferenceStrToInt(entry));
    FUZZ_CHECK(StrToIntDef(entry, -7) == value.value_or(-7));

    // The parse rule.
    const ReferenceParse want = ReferenceParseEntry(entry);
    std::optional<ParsedEntry> got;
    std::string error;
    try {
        got = ParseNoteEntry(entry);
    } catch (const CommandError& e) {
        error = e.what();
    }
    // The rule without the failure gives the same, or nothing where it fails.
    FUZZ_CHECK(TryParseNoteEntry(entry) == got);
    if (!want.duration) {
        FUZZ_CHECK(!got && error == Message(want.durationText));
        return;
    }
    if (!want.note) {
        FUZZ_CHECK(!got && error == Message(want.noteText));
        return;
    }
    FUZZ_CHECK(got && got->note == *want.note && got->duration == *want.duration);

    // Written back in the program's form, it parses to the same numbers.
    const std::string written = MakeNoteEntry(got->note, got->duration);
    FUZZ_CHECK(ParseNoteEntry(written) == *got);
    FUZZ_CHECK(written.find(' ') == std::string::npos && written.back() == ')');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    // Any two numbers, written in the program's form, come back unchanged.
    if (size >= 8) {
        fuzz::Input numbers(data, size);
        const auto note = numbers.Take<int32_t>();
        const auto duration = numbers.Take<int32_t>();
        FUZZ_CHECK(ParseNoteEntry(MakeNoteEntry(note, duration)) == (ParsedEntry{note, duration}));
    }
    CheckEntry(in.Rest());
    return 0;
}

// The list's comma text: read back by a CSV-style reader (fields split at
// ",", a field in double quotes may hold anything, "" inside it stands for
// one quote) it gives back the entries; entries that need no quotes make
// the plain join, which the playback's split at every "," takes apart again.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "notes/NoteEntry.h"

namespace {

using namespace velkaro;
using Entries = std::vector<std::string>;

bool NeedsQuotes(std::string_view e) {
    for (unsigned char c : e)
        if (c <= ' ' || c == '"' || c == ',') return true;
    return false;
}

// Reads a comma text back into its entries; false when it is malformed.
bool ReadCommaText(std::string_view text, Entries& out) {
    out.clear();
    if (text.empty()) return true;  // the empty list
    size_t i = 0;
    for (;;) {
        std::string field;
        if (i < text.size() && text[i] == '"') {
            ++i;
            for (;;) {
                if (i == text.size()) return false;  // unterminated
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            if (i < text.size() && text[i] != ',') return false;  // text after the closing quote
        } else {
            while (i < text.size() && text[i] != ',') {
                if (text[i] == '"' || static_cast<unsigned char>(text[i]) <= ' ') return false;
                field += text[i++];
            }
        }
        out.push_back(std::move(field));
        if (i == text.size()) return true;
        ++i;  // the ","
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The entries: the input split at every zero byte (a list never holds
    // one: a loaded file ends at it).
    fuzz::Input in(data, size);
    Entries entries;
    while (!in.empty()) entries.emplace_back(in.TakeUntil(0));

    const std::string text = CommaText(entries);
    Entries back;
    FUZZ_CHECK(ReadCommaText(text, back));
    FUZZ_CHECK(back == entries);
    FUZZ_CHECK(MelodyText(entries) == text + ",");

    bool plain = true;
    for (const std::string& e : entries) plain = plain && !NeedsQuotes(e);
    if (plain && !(entries.size() == 1 && entries[0].empty())) {
        std::string join;
        for (size_t i = 0; i < entries.size(); ++i) join += (i ? "," : "") + entries[i];
        FUZZ_CHECK(text == join);
        if (!entries.empty()) FUZZ_CHECK(SplitAtCommas(text) == entries);
    }
    return 0;
}

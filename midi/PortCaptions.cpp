#include "midi/PortCaptions.h"

#include <algorithm>

namespace velkaro {

namespace {

constexpr size_t kMaxCaption = 31;  // characters

// The UTF-8 characters of a name, each as its bytes.
std::vector<std::string> Characters(const std::string& s) {
    std::vector<std::string> chars;
    for (unsigned char c : s) {
        if (chars.empty() || (c & 0xC0) != 0x80)
            chars.emplace_back(1, static_cast<char>(c));
        else
            chars.back() += static_cast<char>(c);
    }
    return chars;
}

// At most `limit` characters: the start, "…", and a longer end.
std::string Shortened(const std::string& name, size_t limit) {
    const std::vector<std::string> chars = Characters(name);
    if (chars.size() <= limit) return name;
    const size_t head = (limit - 1) / 3, tail = limit - 1 - head;
    std::string out;
    for (size_t i = 0; i < head; ++i) out += chars[i];
    out += "\u2026";
    for (size_t i = chars.size() - tail; i < chars.size(); ++i) out += chars[i];
    return out;
}

}  // namespace

std::vector<std::string> PortCaptions(const std::vector<std::string>& names) {
    std::vector<std::string> captions;
    for (const std::string& raw : names) {
        const std::string name = raw.substr(0, raw.find('\0'));
        std::string caption = Shortened(name, kMaxCaption);
        for (int k = 2; std::find(captions.begin(), captions.end(), caption) != captions.end(); ++k) {
            const std::string suffix = " (" + std::to_string(k) + ")";
            caption = Shortened(name, kMaxCaption - suffix.size()) + suffix;
        }
        captions.push_back(std::move(caption));
    }
    return captions;
}

}  // namespace velkaro

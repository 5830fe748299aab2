#include "tests/files/SmfCheck.h"

#include <map>

namespace velkaro::testing {

namespace {

struct Reader {
    const std::vector<uint8_t>& b;
    size_t pos;
    size_t end;
    bool Has(size_t n) const { return end - pos >= n; }
    uint32_t Big(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | b[pos++];
        return v;
    }
};

}  // namespace

std::string CheckSmf(const std::vector<uint8_t>& file, SmfContent& c) {
    c = SmfContent{};
    Reader r{file, 0, file.size()};
    if (!r.Has(14)) return "file shorter than the header chunk";
    if (std::string(file.begin(), file.begin() + 4) != "MThd") return "no MThd";
    r.pos = 4;
    if (r.Big(4) != 6) return "header length is not 6";
    if (r.Big(2) != 0) return "format is not 0";
    if (r.Big(2) != 1) return "track count is not 1";
    const uint32_t division = r.Big(2);
    if (division == 0 || (division & 0x8000)) return "division is not metrical";
    c.division = static_cast<int>(division);
    if (!r.Has(8)) return "no track chunk header";
    if (std::string(file.begin() + 14, file.begin() + 18) != "MTrk") return "no MTrk";
    r.pos = 18;
    const uint32_t length = r.Big(4);
    if (length != file.size() - 22) return "track length " + std::to_string(length) +
                                           " but " + std::to_string(file.size() - 22) + " bytes follow";

    uint64_t now = 0;
    bool ended = false;
    std::map<int, size_t> open;  // key -> index in notes
    while (r.pos < r.end) {
        if (ended) return "events after the end of track";
        uint32_t delta = 0;
        int n = 0;
        for (;;) {
            if (!r.Has(1)) return "delta cut short";
            const uint8_t byte = r.b[r.pos++];
            delta = (delta << 7) | (byte & 0x7F);
            if (++n > 4) return "delta longer than four bytes";
            if (!(byte & 0x80)) break;
        }
        now += delta;
        if (!r.Has(1)) return "event without status";
        const uint8_t status = r.b[r.pos++];
        if (status < 0x80) return "running status or data byte where a status belongs";
        if (status == 0xFF) {
            if (!r.Has(1)) return "meta type cut short";
            const uint8_t type = r.b[r.pos++];
            uint32_t len = 0;
            for (int k = 0;; ++k) {
                if (!r.Has(1) || k == 4) return "bad meta length";
                const uint8_t byte = r.b[r.pos++];
                len = (len << 7) | (byte & 0x7F);
                if (!(byte & 0x80)) break;
            }
            if (!r.Has(len)) return "meta data beyond the track";
            if (type == 0x51) {
                if (len != 3) return "tempo length is not 3";
                c.tempo = r.Big(3);
            } else if (type == 0x02) {
                c.text.assign(file.begin() + static_cast<long>(r.pos),
                              file.begin() + static_cast<long>(r.pos + len));
                r.pos += len;
            } else if (type == 0x2F) {
                if (len != 0) return "end of track with data";
                ended = true;
                c.endTick = now;
            } else {
                r.pos += len;
            }
            continue;
        }
        const int kind = status & 0xF0;
        const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (status >= 0xF0) return "system event in the track";
        if (!r.Has(static_cast<size_t>(dataBytes))) return "channel event cut short";
        uint8_t d[2] = {0, 0};
        for (int k = 0; k < dataBytes; ++k) {
            d[k] = r.b[r.pos++];
            if (d[k] >= 0x80) return "data byte " + std::to_string(d[k]) + " is not below 128";
        }
        if (kind == 0xC0) c.program = d[0];
        const bool on = kind == 0x90 && d[1] > 0;
        const bool off = kind == 0x80 || (kind == 0x90 && d[1] == 0);
        if (on) {
            if (open.count(d[0])) return "note-on of a sounding key";
            open[d[0]] = c.notes.size();
            c.notes.push_back({d[0], now, 0});
        } else if (off) {
            auto it = open.find(d[0]);
            if (it == open.end()) return "note-off of a silent key";
            c.notes[it->second].off = now;
            open.erase(it);
        }
    }
    if (!ended) return "no end of track";
    if (!open.empty()) return "a note still sounds at the end";
    return "";
}

}  // namespace velkaro::testing

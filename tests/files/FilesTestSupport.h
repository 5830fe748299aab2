#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <QDir>
#include <QString>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/CommandFailure.h"

namespace velkaro::testing {

// "4D 54 ..." as bytes and back.
inline std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}
inline std::string ToHex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline std::string ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteAll(const QString& path, const std::string& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}
// The names in a folder, hidden ones included (a left-over temporary file).
inline QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// While it lives, writing the existing file `path` anew fails part-way, the
// way a save fails for real on each system: on Linux the disk fills up (no
// file of this process may grow beyond `limit` bytes: EFBIG instead of
// SIGXFSZ); on Windows another program holds the file open, so the written
// copy cannot take its place.
class WritesFail {
public:
#ifdef _WIN32
    WritesFail(const QString& path, int64_t /*limit*/) {
        handle_ = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~WritesFail() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
#else
    WritesFail(const QString& /*path*/, int64_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved_;
        l.rlim_cur = static_cast<rlim_t>(limit);
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~WritesFail() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
#endif
    WritesFail(const WritesFail&) = delete;
    WritesFail& operator=(const WritesFail&) = delete;

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
#endif
};

}  // namespace velkaro::testing

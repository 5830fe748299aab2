#pragma once
// What the fuzz targets share: a property check that stops the run with a
// message (libFuzzer then keeps the input), and a reader that takes numbers
// and texts off the front of an input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, \
                         #cond);                                                          \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace velkaro::fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t left() const { return size_ - pos_; }
    bool empty() const { return pos_ == size_; }

    // The next bytes as a little-endian number; missing bytes count as 0.
    template <typename T>
    T Take() {
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            if (pos_ < size_) v |= uint64_t{data_[pos_++]} << (8 * i);
        T out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }
    // The bytes up to the next `stop` byte (which is consumed), or the rest.
    std::string_view TakeUntil(uint8_t stop) {
        const size_t from = pos_;
        while (pos_ < size_ && data_[pos_] != stop) ++pos_;
        const std::string_view piece(reinterpret_cast<const char*>(data_ + from), pos_ - from);
        if (pos_ < size_) ++pos_;
        return piece;
    }
    std::string_view Rest() {
        const std::string_view rest(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        return rest;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace velkaro::fuzz

// Shared by the fuzz targets: a reader that carves typed values out of the
// fuzzer's bytes, and a check that turns a broken property into a crash the
// fuzzer (or the replay program) reports with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define ZOQ_FUZZ_CHECK(condition)                                                                                      \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace zoqfuzz {

// Takes values from the front of the input; once it runs dry every value is
// zero and every byte string empty, so any input decodes to something.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : next(data), left(size) {}

    size_t Remaining() const { return left; }

    uint8_t Byte()
    {
        if (left == 0) {
            return 0;
        }
        --left;
        return *next++;
    }

    template <typename T>
    T Value()
    {
        T value{};
        size_t n = left < sizeof value ? left : sizeof value;
        std::memcpy(&value, next, n);
        next += n;
        left -= n;
        return value;
    }

    // A length-prefixed byte string of at most `limit` bytes.
    std::string Bytes(size_t limit)
    {
        size_t n = Value<uint16_t>();
        if (n > limit) {
            n %= limit + 1;
        }
        return Take(n);
    }

    // Everything not yet taken.
    std::string Rest() { return Take(left); }

private:
    std::string Take(size_t n)
    {
        if (n > left) {
            n = left;
        }
        std::string bytes(reinterpret_cast<const char*>(next), n);
        next += n;
        left -= n;
        return bytes;
    }

    const uint8_t* next;
    size_t left;
};

}  // namespace zoqfuzz

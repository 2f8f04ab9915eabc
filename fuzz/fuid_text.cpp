// FUID text reading and writing on any bytes. The input's first bytes give a
// style and a range for the byte-level helpers, the rest is the text read.
// Reading must accept exactly the lengths of its form and leave the
// identifier unchanged otherwise; what is written must read back as the
// same identifier and never exceed the documented sizes.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/FUID.h"
#include "fuzz/FuzzSupport.h"

using Orvanta::FUID;

namespace {

const char kStart[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void CheckRead(const std::string& text)
{
    FUID plain(kStart);
    const bool plainRead = plain.fromString(text.c_str());
    ZOQ_FUZZ_CHECK(plainRead == (std::strlen(text.c_str()) == 32));
    if (!plainRead) {
        ZOQ_FUZZ_CHECK(plain == FUID(kStart));
    }

    FUID registry(kStart);
    const bool registryRead = registry.fromRegistryString(text.c_str());
    ZOQ_FUZZ_CHECK(registryRead == (std::strlen(text.c_str()) == 38));
    if (!registryRead) {
        ZOQ_FUZZ_CHECK(registry == FUID(kStart));
    }
}

// Whatever was read, its written forms have their exact lengths and read
// back to the same 16 bytes.
void CheckRoundTrip(const FUID& id, int32_t style)
{
    char plain[33];
    id.toString(plain);
    ZOQ_FUZZ_CHECK(std::strlen(plain) == 32);
    FUID again;
    ZOQ_FUZZ_CHECK(again.fromString(plain) && again == id);

    char registry[39];
    id.toRegistryString(registry);
    ZOQ_FUZZ_CHECK(std::strlen(registry) == 38 && registry[0] == '{' && registry[37] == '}');
    FUID fromRegistry;
    ZOQ_FUZZ_CHECK(fromRegistry.fromRegistryString(registry) && fromRegistry == id);

    // Bytes past the documented 78 would land in the guard and be seen.
    char printed[78 + 16];
    std::memset(printed, 0x5A, sizeof printed);
    id.print(printed, style);
    const size_t length = std::strlen(printed);
    ZOQ_FUZZ_CHECK(length >= 53 && length <= 77);
    for (size_t i = 78; i < sizeof printed; ++i) {
        ZOQ_FUZZ_CHECK(printed[i] == 0x5A);
    }

    uint32_t l1, l2, l3, l4;
    id.to4Int(l1, l2, l3, l4);
    ZOQ_FUZZ_CHECK(FUID(l1, l2, l3, l4) == id);
    ZOQ_FUZZ_CHECK(l3 == id.getLong3() && l4 == id.getLong4());
}

// The byte-level reader on a text that may end early: it must stay within
// the text and the range, and write only bytes[from] to bytes[to - 1].
void CheckPairs(const std::string& text, int32_t from, int32_t to)
{
    char bytes[16];
    std::memset(bytes, 0x5A, sizeof bytes);
    Orvanta::fromString8(text.c_str(), bytes, from, to);
    for (int32_t i = 0; i < 16; ++i) {
        if (i < from || i >= to) {
            ZOQ_FUZZ_CHECK(bytes[i] == 0x5A);
        }
    }

    char digits[33];
    Orvanta::toString8(digits, bytes, from, to);
    ZOQ_FUZZ_CHECK(std::strlen(digits) == static_cast<size_t>(to > from ? 2 * (to - from) : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zoqfuzz::FuzzInput input(data, size);
    const auto style = input.Value<int32_t>();
    const int32_t from = input.Byte() % 17;
    const int32_t to = input.Byte() % 17;
    const std::string text = input.Rest();  // c_str() ends it at the first zero byte

    CheckRead(text);
    FUID id;
    if (!id.fromString(text.c_str()) && !id.fromRegistryString(text.c_str()) && text.size() >= 16) {
        id = FUID(text.data());
    }
    CheckRoundTrip(id, style);
    CheckPairs(text, from, to);
    return 0;
}

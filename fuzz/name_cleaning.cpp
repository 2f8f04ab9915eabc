// The info file writer's cleaning of names on any bytes: the length never
// changes, every byte that comes out is printable ASCII, and every byte that
// was already printable stays as it was, so no name can break a line.
#include <cstdint>
#include <string>

#include "driver/CZOQiInfoFinder.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::string text = original;
    CZOQiInfoFinder finder("");
    finder.ReplaceUnusableLetters(&text);
    finder.ReplaceUnusableLetters(nullptr);

    ZOQ_FUZZ_CHECK(text.size() == original.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto before = static_cast<unsigned char>(original[i]);
        const auto after = static_cast<unsigned char>(text[i]);
        const bool printable = before >= 0x20 && before <= 0x7E;
        ZOQ_FUZZ_CHECK(after == (printable ? before : ' '));
    }
    return 0;
}

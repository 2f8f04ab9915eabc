// The scanner's cache file of any bytes. Loading must never crash, and a
// cache it accepts must save to a file that loads back and saves again to
// the very same bytes: nothing read is lost or changed on the way round.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTempDir.h"
#include "scanner/CScanCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = zoqfuzz::TempDir() / "cache.json";
    zoqfuzz::WriteBytes(file, std::string(reinterpret_cast<const char*>(data), size));

    CScanCache cache;
    std::string error;
    if (!cache.Load(file, &error)) {
        ZOQ_FUZZ_CHECK(!error.empty());
        return 0;
    }
    const auto saved = zoqfuzz::TempDir() / "saved.json";
    ZOQ_FUZZ_CHECK(cache.Save(saved, &error));
    const std::string first = zoqfuzz::ReadBytes(saved);

    CScanCache again;
    ZOQ_FUZZ_CHECK(again.Load(saved, &error));
    ZOQ_FUZZ_CHECK(again.Save(saved, &error));
    ZOQ_FUZZ_CHECK(zoqfuzz::ReadBytes(saved) == first);
    return 0;
}

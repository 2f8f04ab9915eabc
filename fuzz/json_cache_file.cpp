// The scan cache's JSON file form of any bytes, as a database takes it over.
// Reading must never crash, and entries it accepts, laid out again as the
// scan document lays out an entry, must read back and lay out again to the
// very same bytes: nothing read is lost or changed on the way round.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTempDir.h"
#include "scanner/cache/CJsonCacheFile.h"
#include "tests/support/OldJsonCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = zoqfuzz::TempDir() / "cache.json";
    zoqfuzz::WriteBytes(file, std::string(reinterpret_cast<const char*>(data), size));

    CJsonCacheFile::Entries entries;
    std::string error;
    if (!CJsonCacheFile::Read(file, &entries, &error)) {
        ZOQ_FUZZ_CHECK(!error.empty());
        return 0;
    }
    const auto saved = zoqfuzz::TempDir() / "saved.json";
    ZOQ_FUZZ_CHECK(cachetest::WriteOldJsonCache(saved, entries, &error));
    const std::string first = zoqfuzz::ReadBytes(saved);

    CJsonCacheFile::Entries again;
    ZOQ_FUZZ_CHECK(CJsonCacheFile::Read(saved, &again, &error));
    ZOQ_FUZZ_CHECK(cachetest::WriteOldJsonCache(saved, again, &error));
    ZOQ_FUZZ_CHECK(zoqfuzz::ReadBytes(saved) == first);
    return 0;
}

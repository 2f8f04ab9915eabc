// The scanner's cache database opened on a file of any bytes. Opening must
// never crash or hang; a file it refuses is left exactly as it was, unless
// it is a database marked as the scanner's cache (a damaged one may have had
// its journal switched before the damage showed); a file it accepts holds a
// result stored in it afterwards.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTempDir.h"
#include "scanner/cache/CCacheDatabase.h"

namespace {

// SQLite's header, and the cache's application id at offset 68.
bool MarkedAsCache(const std::string& bytes)
{
    return bytes.size() >= 72 && bytes.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0 &&
           bytes.compare(68, 4, "ZOQC") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = zoqfuzz::TempDir() / "cache";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        std::filesystem::remove(file.string() + suffix, ignored);
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    zoqfuzz::WriteBytes(file, bytes);

    SCacheConditions conditions;
    conditions.probePath = "/fuzz/zoqiinfo";
    conditions.scannerVersion = "0";
    CCacheDatabase cache({}, std::chrono::milliseconds(0));
    std::string error;
    if (!cache.Open(file, conditions, &error)) {
        ZOQ_FUZZ_CHECK(!error.empty());
        ZOQ_FUZZ_CHECK(MarkedAsCache(bytes) || zoqfuzz::ReadBytes(file) == bytes);
        return 0;
    }
    SProbeResult result;
    result.path = "/fuzz/Synth\xff.so";
    result.status = EProbeStatus::Listed;
    const SFileFingerprint print{1, 2};
    // A damaged database may refuse the row, but says why.
    if (!cache.Store(result, print, conditions, false, &error)) {
        ZOQ_FUZZ_CHECK(!error.empty());
        return 0;
    }
    const auto back = cache.Lookup(result.path, print, conditions);
    ZOQ_FUZZ_CHECK(back && back->status == EProbeStatus::Listed);
    return 0;
}

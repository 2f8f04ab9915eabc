// The cache's JSON file form, which a database takes over: an entry laid
// out as the scan document lays it out reads back whole, and a file that is
// not of that form is refused with a reason.
#include <gtest/gtest.h>

#include "OldJsonCache.h"
#include "TestSupport.h"
#include "scanner/cache/CJsonCacheFile.h"

namespace fs = std::filesystem;

namespace {

TEST(JsonCacheFile, ReadsEachEntryAsTheDocumentWritesIt)
{
    zoqtest::TempDir dir;
    SProbeResult result;
    result.path = "/lib/A.zoq3";
    result.kind = EPluginKind::Component;
    result.status = EProbeStatus::Probed;
    result.exitCode = 0;
    result.duration = std::chrono::milliseconds(42);
    result.limit = EProbeLimit::Memory;
    result.error = "close to its data limit";
    result.info = "1\nSynth\n2\n4201\nCutoff\n2\nVoice\nFilter\n-5\nOdd\n0\n";
    CJsonCacheFile::Entries entries;
    entries[result.path] = {{4096, 1690000000000000001}, result};
    std::string error;
    ASSERT_TRUE(cachetest::WriteOldJsonCache(dir / "cache.json", entries, &error)) << error;

    CJsonCacheFile::Entries read;
    ASSERT_TRUE(CJsonCacheFile::Read(dir / "cache.json", &read, &error)) << error;
    ASSERT_EQ(read.size(), 1u);
    const CJsonCacheFile::SEntry& entry = read.at(result.path);
    EXPECT_TRUE(entry.fingerprint == entries[result.path].fingerprint);
    EXPECT_EQ(entry.result.kind, EPluginKind::Component);
    EXPECT_EQ(entry.result.exitCode, 0);
    EXPECT_EQ(entry.result.duration.count(), 42);
    EXPECT_EQ(entry.result.limit, EProbeLimit::Memory);
    EXPECT_EQ(entry.result.error, "close to its data limit");
    EXPECT_EQ(entry.result.info, "1\nSynth\n2\n4201\nCutoff\n2\nVoice\nFilter\n-5\nOdd\n0\n");
}

// An old cache of one entry, whose result is a whole entry but for `change`
// in place of its status and instruments.
std::string OneEntry(const std::string& change)
{
    return R"({"version": 1, "plugins": [{"size": 1, "mtimeNs": 2, "result": {"path": "/x.so", "kind": "legacy",
        "exitCode": 0, "signal": null, "durationMs": 3, "cached": false, )" +
           change + "}}]}";
}

TEST(JsonCacheFile, AMalformedFileIsRefusedWithAReason)
{
    zoqtest::TempDir dir;
    const std::string contents[] = {
        "{not json",
        "[]",
        "{\"version\": 99, \"plugins\": []}",
        "{\"version\": \"1\", \"plugins\": []}",
        "{\"version\": 1, \"plugins\": [7]}",
        "{\"version\": 1, \"plugins\": [{\"size\": -1, \"mtimeNs\": 2, \"result\": {}}]}",
        "{\"version\": 1, \"plugins\": [{\"size\": 1, \"mtimeNs\": 2}]}",
        "{\"version\": 1, \"plugins\": [{\"size\": 1, \"mtimeNs\": 2, \"result\": {\"path\": \"/x\"}}]}",
        OneEntry(R"("status": "zzz", "instruments": [])"),
        OneEntry(R"("status": "probed", "limit": "forever", "instruments": [])"),
        OneEntry(R"("status": "probed", "instruments": [{"name": "S", "parameters": [{"id": 100000000,
                    "name": "Too far", "unitPath": []}]}])"),
        OneEntry(R"("status": "probed", "instruments": [{"name": "S", "parameters": [{"id": 1, "name": "P",
                    "unitPath": "Voice"}]}])"),
    };
    // The same entry whole reads, so each of the above fails for its fault.
    zoqtest::WriteFile(dir / "cache.json", OneEntry(R"("status": "probed", "instruments": [])"));
    CJsonCacheFile::Entries whole;
    std::string why;
    ASSERT_TRUE(CJsonCacheFile::Read(dir / "cache.json", &whole, &why)) << why;
    for (const std::string& content : contents) {
        zoqtest::WriteFile(dir / "cache.json", content);
        CJsonCacheFile::Entries entries;
        std::string error;
        EXPECT_FALSE(CJsonCacheFile::Read(dir / "cache.json", &entries, &error)) << content;
        EXPECT_FALSE(error.empty()) << content;
        EXPECT_TRUE(entries.empty()) << content;
    }
}

}  // namespace

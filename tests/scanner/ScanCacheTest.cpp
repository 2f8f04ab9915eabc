// The cache knows a plug-in again only while it is unchanged, survives a
// round trip through its file, and its file is replaced whole or not at all.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "scanner/CAtomicFile.h"
#include "scanner/CScanCache.h"

namespace fs = std::filesystem;

namespace {

// Only the path varies between calls, so a test can call this again with the same path to get the
// values it expects back.
SProbeResult SampleResult(const std::string& path)
{
    SProbeResult result;
    result.path = path;
    result.kind = PluginKind::Component;
    result.status = ProbeStatus::Probed;
    result.exitCode = 0;
    result.duration = std::chrono::milliseconds(42);
    // The line breaks inside this text must survive the trip through the cache's JSON file; the
    // round-trip test compares the whole string.
    result.info = "1\nSynth\n2\n4201\nCutoff\n2\nVoice\nFilter\n-5\nOdd\n0\n";
    return result;
}

void Touch(const fs::path& path)
{
    // Sets the time explicitly, ten seconds past the old one, so the change shows however coarse
    // the file system's clock is. Content and size stay the same.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
}

TEST(ScanCache, FingerprintOfABundleFollowsEveryFileInIt)
{
    zoqtest::TempDir dir;
    fs::path executable = dir / "X.bundle/Contents/x86_64-linux/X.so";
    zoqtest::WriteFile(executable, "code");
    CScanCache::SFingerprint before;
    CScanCache::SFingerprint after;
    ASSERT_TRUE(CScanCache::Fingerprint(dir / "X.bundle", &before));
    // The four bytes of "code", the only file in the bundle so far.
    EXPECT_EQ(before.size, 4u);

    Touch(executable);
    ASSERT_TRUE(CScanCache::Fingerprint(dir / "X.bundle", &after));
    // The size is still 4 here, so only the modification time can tell the two prints apart.
    EXPECT_FALSE(after == before);

    zoqtest::WriteFile(dir / "X.bundle/Contents/Resources/extra", "12");
    CScanCache::SFingerprint grown;
    ASSERT_TRUE(CScanCache::Fingerprint(dir / "X.bundle", &grown));
    // 4 bytes of code plus 2 of the new file: sizes are summed over the bundle, also outside the
    // executable's folder.
    EXPECT_EQ(grown.size, 6u);

    EXPECT_FALSE(CScanCache::Fingerprint(dir / "missing.so", &after));
}

TEST(ScanCache, KeepsResultsAcrossItsFileOnlyForUnchangedPlugins)
{
    zoqtest::TempDir dir;
    std::string plugin = (dir / "A.zoq3").string();
    std::string removed = (dir / "Gone.so").string();
    zoqtest::WriteFile(plugin, "module");
    zoqtest::WriteFile(removed, "x");
    CScanCache::SFingerprint print;
    CScanCache::SFingerprint removedPrint;
    ASSERT_TRUE(CScanCache::Fingerprint(plugin, &print));
    ASSERT_TRUE(CScanCache::Fingerprint(removed, &removedPrint));

    CScanCache cache;
    std::string error;
    ASSERT_TRUE(cache.Load(dir / "cache.json", &error));  // no file yet: empty
    cache.Store(SampleResult(plugin), print);
    cache.Store(SampleResult(removed), removedPrint);
    ASSERT_TRUE(cache.Save(dir / "cache.json", &error)) << error;
    // Removed only after Save, so the plug-in still existed when the file was written. The lookup
    // below passes the very print that was stored, so a null answer cannot come from a mismatch.
    fs::remove(removed);

    CScanCache loaded;
    ASSERT_TRUE(loaded.Load(dir / "cache.json", &error)) << error;
    const SProbeResult* known = loaded.Find(plugin, print);
    // Must stop the test on failure, as the next lines dereference the pointer.
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->kind, PluginKind::Component);
    EXPECT_EQ(known->exitCode, 0);
    EXPECT_EQ(known->duration.count(), 42);
    EXPECT_EQ(known->info, SampleResult(plugin).info);
    EXPECT_EQ(loaded.Find(removed, removedPrint), nullptr);  // dropped with its plug-in

    CScanCache::SFingerprint changed = print;
    // The time is left equal, so a different size alone must be enough to refuse the entry.
    changed.size += 1;
    EXPECT_EQ(loaded.Find(plugin, changed), nullptr);
}

TEST(ScanCache, AMalformedFileGivesAnEmptyCacheAndAReason)
{
    zoqtest::TempDir dir;
    const char* contents[] = {
        "{not json",
        "[]",
        "{\"version\": 99, \"plugins\": []}",
        "{\"version\": \"1\", \"plugins\": []}",
        "{\"version\": 1, \"plugins\": [7]}",
        "{\"version\": 1, \"plugins\": [{\"size\": -1, \"mtimeNs\": 2, \"result\": {}}]}",
        "{\"version\": 1, \"plugins\": [{\"size\": 1, \"mtimeNs\": 2}]}",
        "{\"version\": 1, \"plugins\": [{\"size\": 1, \"mtimeNs\": 2, \"result\": {\"path\": \"/x\"}}]}",
    };
    // Cache and error are new in each round, so a reason left from an earlier content cannot pass
    // for this one's.
    for (const char* content : contents) {
        zoqtest::WriteFile(dir / "cache.json", content);
        CScanCache cache;
        std::string error;
        // Unlike a missing file, which loads as an empty cache and succeeds, a file that is
        // present but malformed must answer false.
        EXPECT_FALSE(cache.Load(dir / "cache.json", &error)) << content;
        EXPECT_FALSE(error.empty()) << content;
    }
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheTargetAlone)
{
    zoqtest::TempDir dir;
    std::string error;
    zoqtest::WriteFile(dir / "out.json", "old");
    ASSERT_TRUE(CAtomicFile::Write(dir / "out.json", "new", &error)) << error;
    EXPECT_EQ(zoqtest::ReadFile(dir / "out.json"), "new");

    EXPECT_FALSE(CAtomicFile::Write(dir / "no/such/folder/out.json", "x", &error));
    EXPECT_FALSE(error.empty());

    // A target that cannot be replaced (a folder) keeps its place, and no
    // temporary file is left beside it.
    fs::create_directories(dir / "taken/inside");
    // The folder is not empty, so a rename cannot put a file in its place.
    EXPECT_FALSE(CAtomicFile::Write(dir / "taken", "x", &error));
    EXPECT_TRUE(fs::is_directory(dir / "taken/inside"));
    // Counts the top level only, so "taken/inside" is not included. A temporary file, or a "no"
    // folder made by the failed write above, would raise the count.
    size_t entries = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    EXPECT_EQ(entries, 2u);  // out.json and taken
}

}  // namespace

// A fingerprint changes with anything in a plug-in that may change what a
// probe finds, and cannot be taken of what is not there.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "scanner/find/SFileFingerprint.h"

namespace fs = std::filesystem;

namespace {

// Moves the file's time on from its own by 10 seconds, enough to show even where times are stored
// coarsely, and without waiting.
void Touch(const fs::path& path)
{
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
}

TEST(FileFingerprint, OfABundleFollowsEveryFileInIt)
{
    zoqtest::TempDir dir;
    fs::path executable = dir / "X.bundle/Contents/x86_64-linux/X.so";
    zoqtest::WriteFile(executable, "code");
    SFileFingerprint before;
    SFileFingerprint after;
    ASSERT_TRUE(SFileFingerprint::Take(dir / "X.bundle", &before));
    // The size of a bundle is that of the files in it: 4 bytes of "code" now, and 4 + 2 = 6 once
    // the extra file is there.
    EXPECT_EQ(before.size, 4u);

    Touch(executable);
    ASSERT_TRUE(SFileFingerprint::Take(dir / "X.bundle", &after));
    // The size is still 4, so only the time of a file deep in the bundle can make the difference.
    EXPECT_FALSE(after == before);

    zoqtest::WriteFile(dir / "X.bundle/Contents/Resources/extra", "12");
    SFileFingerprint grown;
    ASSERT_TRUE(SFileFingerprint::Take(dir / "X.bundle", &grown));
    EXPECT_EQ(grown.size, 6u);

    // A missing path is reported by the return value.
    EXPECT_FALSE(SFileFingerprint::Take(dir / "missing.so", &after));
}

TEST(FileFingerprint, OfAFileIsItsSizeAndTime)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "A.so";
    zoqtest::WriteFile(file, "module");
    SFileFingerprint before;
    ASSERT_TRUE(SFileFingerprint::Take(file, &before));
    EXPECT_EQ(before.size, 6u);

    SFileFingerprint again;
    ASSERT_TRUE(SFileFingerprint::Take(file, &again));
    // Two takes of an untouched file have to be equal, or nothing kept for it could be found
    // again.
    EXPECT_TRUE(again == before);

    Touch(file);
    SFileFingerprint touched;
    ASSERT_TRUE(SFileFingerprint::Take(file, &touched));
    EXPECT_EQ(touched.size, before.size);
    EXPECT_FALSE(touched == before);

    // Through a link: the file it leads to.
    fs::create_symlink(file, dir / "Link.so");
    SFileFingerprint linked;
    ASSERT_TRUE(SFileFingerprint::Take(dir / "Link.so", &linked));
    // Equal to the target's latest fingerprint, so the link's own size and time do not count.
    EXPECT_TRUE(linked == touched);
}

}  // namespace

// A file written through CAtomicFile is replaced whole or not at all.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "scanner/document/CAtomicFile.h"

namespace fs = std::filesystem;

namespace {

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
    EXPECT_FALSE(CAtomicFile::Write(dir / "taken", "x", &error));
    EXPECT_TRUE(fs::is_directory(dir / "taken/inside"));
    size_t entries = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    EXPECT_EQ(entries, 2u);  // out.json and taken
}

}  // namespace

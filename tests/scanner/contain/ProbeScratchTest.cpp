// A worker's scratch folder between its probes: emptied of everything a
// probe left, also what it made unwritable, keeping only the private HOME and
// TMPDIR folders (empty); a link a probe put in it, or in its place, is
// removed and never followed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "scanner/contain/CProbeScratch.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path)
{
    std::ofstream(path) << "left";
}

std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ProbeScratch, WhatAProbeLeftIsGoneButItsPrivateFoldersAndNoLinkIsFollowed)
{
    zoqtest::TempDir temp;
    fs::path outside = temp.path() / "outside";
    fs::create_directories(outside);
    Write(outside / "kept");
    fs::path folder = temp.path() / "0";
    {
        CProbeScratch scratch(folder);
        ASSERT_TRUE(scratch.Made()) << scratch.Error();
        fs::create_directories(folder / "home" / "deep");
        Write(folder / "home" / "deep" / "file");
        fs::create_directories(folder / "tmp");
        fs::create_directories(folder / "locked" / "inner");
        Write(folder / "locked" / "inner" / "file");
        chmod((folder / "locked" / "inner").c_str(), 0);
        chmod((folder / "locked").c_str(), 0);
        fs::create_directory_symlink(outside, folder / "link");
        fs::create_directory_symlink(outside, folder / "home" / "link");
    }
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"home", "tmp"}));
    EXPECT_TRUE(fs::exists(outside / "kept"));
    // A link in place of the folder itself is removed, and a folder made.
    fs::remove_all(folder);
    fs::create_directory_symlink(outside, folder);
    CProbeScratch again(folder);
    ASSERT_TRUE(again.Made()) << again.Error();
    EXPECT_FALSE(fs::is_symlink(folder));
    EXPECT_TRUE(Listing(folder).empty());
    EXPECT_TRUE(fs::exists(outside / "kept"));
}

}  // namespace

// The path contract every route relies on: how a path is cut into
// directory, base name and extension, and the all-or-nothing lower-casing.
#include "filesearch/CFileSearch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
    const char* path;
    bool nameOnly;
    bool wantBase;
    bool wantExtension;
    bool answer;
    const char* directory;
    const char* baseName;
    const char* extension;
};

// Outputs that are not asked for are still passed as strings holding junk, so
// a case also shows that an output not given is left alone and one that is
// given is cleared.
const SplitCase kSplitCases[] = {
    {"/a/b/Plug.zoq3", false, true, true, true, "/a/b/", "Plug", ".zoq3"},
    {"/a/b/Plug.x.zoq3", false, true, true, true, "/a/b/", "Plug.x", ".zoq3"},
    {"/a/b/Plug", false, true, true, true, "/a/b/", "Plug", ""},
    {"/a/b.c/Plug", false, true, true, true, "/a/b.c/", "Plug", ""},
    {"/a/b/.hidden", false, true, true, true, "/a/b/", ".hidden", ""},
    {"/a/b/Plug.", false, true, true, true, "/a/b/", "Plug.", ""},
    {"/a/b/Plug.zoq3/", false, true, true, true, "/a/b/Plug.zoq3/", "", ""},
    {"/", false, true, true, true, "/", "", ""},
    {":a/Plug.zoq3", false, true, true, true, ":a/", "Plug", ".zoq3"},
    {":a:Plug.zoq3", false, true, true, false, "", "", ""},
    {"a/Plug.zoq3", false, true, true, false, "", "", ""},
    {"", false, true, true, false, "", "", ""},
    // A closing dot is dropped from the base name when no extension is asked for.
    {"/a/b/Plug.", false, true, false, true, "/a/b/", "Plug", nullptr},
    // ... and asking only for the extension of such a name is no failure.
    {"/a/b/Plug.", false, false, true, true, "/a/b/", nullptr, ""},
    {"/a/b/.", false, true, true, true, "/a/b/", ".", ""},
    {"/a/b/..", false, true, true, true, "/a/b/", "..", ""},
    {"/a/b/Plug.ZOQ3", false, true, true, true, "/a/b/", "Plug", ".ZOQ3"},
    {"/a/b/Plug.zoq3", false, false, true, true, "/a/b/", nullptr, ".zoq3"},
    // With nameOnly the whole input is the name, slashes and all.
    {"/a/b/Plug.zoq3", true, true, true, true, "", "/a/b/Plug", ".zoq3"},
    {"a.b/c", true, true, true, true, "", "a", ".b/c"},
    {"Plug", true, true, true, true, "", "Plug", ""},
    {"", true, true, true, false, "", "", ""},
};

TEST(SplitPath, CutsPathsAsTheTableSays)
{
    for (const auto& c : kSplitCases) {
        SCOPED_TRACE(std::string("path \"") + c.path + "\" nameOnly " + (c.nameOnly ? "true" : "false"));
        const std::string path = c.path;
        std::string directory = "junk", baseName = "junk", extension = "junk";
        const bool answer = CFileSearch::SplitPath(&path, &directory, c.wantBase ? &baseName : nullptr,
                                                   c.wantExtension ? &extension : nullptr, c.nameOnly);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(directory, c.directory);
        EXPECT_EQ(baseName, c.wantBase ? c.baseName : "junk");
        EXPECT_EQ(extension, c.wantExtension ? c.extension : "junk");
    }
}

TEST(SplitPath, AcceptsNullPathAndNoOutputs)
{
    std::string directory = "junk";
    EXPECT_FALSE(CFileSearch::SplitPath(nullptr, &directory, nullptr, nullptr, false));
    EXPECT_EQ(directory, "");

    const std::string path = "/a/b/Plug.zoq3";
    EXPECT_TRUE(CFileSearch::SplitPath(&path, nullptr, nullptr, nullptr, false));
}

TEST(GetDirectoryName, NamesTheDirectlyContainingDirectory)
{
    struct Case {
        const char* path;
        bool answer;
        const char* name;
    };
    const Case cases[] = {
        {"/a/b/c", true, "b"}, {"/a/b/", true, "b"}, {"//", true, ""},   {"/a//c", true, ""},
        {"x/y/z", true, "y"},  {"/abc", false, ""},  {"abc", false, ""}, {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("path \"") + c.path + "\"");
        const std::string path = c.path;
        std::string name = "junk";
        EXPECT_EQ(CFileSearch::GetDirectoryName(&path, &name), c.answer);
        EXPECT_EQ(name, c.name);
    }
}

TEST(GetDirectoryName, NullArgumentsTouchNothing)
{
    const std::string path = "/a/b/c";
    std::string name = "junk";
    EXPECT_FALSE(CFileSearch::GetDirectoryName(nullptr, &name));
    EXPECT_EQ(name, "junk");
    EXPECT_FALSE(CFileSearch::GetDirectoryName(&path, nullptr));
}

TEST(FileSearchMakeStringAllLower, FoldsOnlyAsciiCapitalsAllOrNothing)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"ABCXYZ", "abcxyz"},
        {"Plug.ZOQ3", "plug.zoq3"},
        {"09 @[`{~ az", "09 @[`{~ az"},  // the bytes around A..Z stay
        {"Caf\xC3\xA9 PLUG", "Caf\xC3\xA9 PLUG"},
        {"ABC\x80", "ABC\x80"},
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    const CFileSearch search;
    for (const auto& c : cases) {
        std::string text = c.in;
        search.MakeStringAllLower(&text);
        EXPECT_EQ(text, c.out) << "for \"" << c.in << "\"";
    }
    search.MakeStringAllLower(nullptr);
}

}  // namespace

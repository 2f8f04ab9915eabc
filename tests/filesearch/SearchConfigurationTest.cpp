/*
 * Checks how CFileSearch keeps its keywords, ignorable folders and recorded paths, without
 * starting a search. A keyword is identified by its text and its kind, extension or package type,
 * and its index is its position in one list shared by both kinds. Removing an entry moves the
 * later ones down, so an index held across a removal names something else. Getters report failure
 * through their answer and clear the output string, which is why the strings start out as junk.
 */
#include "filesearch/CFileSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SearchConfigurationTest, ExtensionsAreStoredAndFoundInNormalForm)
{
    struct Case {
        const char* given;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {".TXT", "txt"},
        {"txt", "txt"},
        {"..txt", ".txt"},                // only one leading dot goes
        {".T\xC3\xABxt", "T\xC3\xABxt"},  // a byte above ASCII keeps the case of all
        {"", ""},
        {".", ""},
        {"Zoq3", "zoq3"},
    };
    for (const auto& c : cases) {
        // A new object for each case: ".TXT" and "txt" are the same keyword, and a shared object
        // would refuse the second.
        CFileSearch search;
        ASSERT_TRUE(search.SetSearchExtension(c.given)) << c.given;
        // For the cases stored as an empty string, an output that was never written would
        // otherwise look right.
        std::string stored = "junk";
        EXPECT_TRUE(search.GetSearchExtension(0, &stored)) << c.given;
        EXPECT_EQ(stored, c.stored) << c.given;
        // The lookup brings its argument to the same form, so the spelling given to the setter
        // also finds the keyword. The next line shows that the kind must match too.
        EXPECT_EQ(search.GetKeywordIndex(c.given, true), 0) << c.given;
        EXPECT_EQ(search.GetKeywordIndex(c.given, false), -1) << c.given;
    }
}

TEST(SearchConfigurationTest, KeywordsOfOneKindAreUnique)
{
    CFileSearch search;
    EXPECT_TRUE(search.SetSearchExtension(".TXT"));
    EXPECT_FALSE(search.SetSearchExtension("txt"));
    EXPECT_EQ(search.GetNumberOfSearchKeywords(), 1u);
    for (const char* spelling : {".txt", "TXT", "txt"}) {
        EXPECT_EQ(search.GetKeywordIndex(spelling, true), 0) << spelling;
    }
    EXPECT_TRUE(search.SetSearchExtension("."));  // "." and "" are one keyword
    EXPECT_FALSE(search.SetSearchExtension(""));

    EXPECT_TRUE(search.SetSearchPackageType("BNDL"));
    EXPECT_FALSE(search.SetSearchPackageType("BNDL"));
    EXPECT_TRUE(search.SetSearchPackageType("bndl"));  // taken exactly: another keyword
    EXPECT_TRUE(search.SetSearchExtension("bndl"));    // the other kind may share the text
    EXPECT_TRUE(search.SetSearchPackageType(".x"));    // no dot removed, no length test
    // The refused calls take no index: 0 is txt, 1 the empty extension, 2 BNDL, 3 bndl as a type,
    // 4 bndl as an extension, 5 the type .x.
    EXPECT_EQ(search.GetNumberOfSearchKeywords(), 6u);
    EXPECT_EQ(search.GetKeywordIndex("bndl", false), 3);
    EXPECT_EQ(search.GetKeywordIndex("bndl", true), 4);
    // Lower-cased because an extension is asked for, so it finds index 4 and not the type BNDL at
    // index 2.
    EXPECT_EQ(search.GetKeywordIndex("BNDL", true), 4);
    EXPECT_EQ(search.GetKeywordIndex(".x", false), 5);
    EXPECT_EQ(search.GetKeywordIndex("x", false), -1);

    EXPECT_FALSE(search.SetSearchExtension(nullptr));
    EXPECT_FALSE(search.SetSearchPackageType(nullptr));
    EXPECT_EQ(search.GetKeywordIndex(nullptr, true), -1);
    EXPECT_EQ(search.GetNumberOfSearchKeywords(), 6u);
}

TEST(SearchConfigurationTest, GettersCheckKindAndIndex)
{
    CFileSearch search;
    ASSERT_TRUE(search.SetSearchPackageType("BNDL"));
    ASSERT_TRUE(search.SetSearchExtension("txt"));

    std::string text = "junk";
    // Index 0 exists but is a package type; the wrong kind fails just like an index out of range.
    EXPECT_FALSE(search.GetSearchExtension(0, &text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(search.GetSearchExtension(1, &text));
    EXPECT_EQ(text, "txt");
    EXPECT_FALSE(search.GetSearchExtension(2, &text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(search.GetSearchExtension(0, nullptr));
    EXPECT_EQ(search.GetKeywordIndex("txt", true), 1);

    text = "junk";
    EXPECT_TRUE(search.GetSearchPackageType(0, &text));
    EXPECT_EQ(text, "BNDL");
    EXPECT_FALSE(search.GetSearchPackageType(1, &text));
    EXPECT_EQ(text, "");
    // ~0ul is what -1, the not-found answer of GetKeywordIndex, becomes as an unsigned long.
    EXPECT_FALSE(search.GetSearchPackageType(~0ul, &text));
    EXPECT_FALSE(search.GetSearchPackageType(0, nullptr));

    // 0 means a keyword without paths, -1 that there is no such keyword.
    EXPECT_EQ(search.GetNumberOfPaths(0), 0);
    EXPECT_EQ(search.GetNumberOfPaths(2), -1);
    EXPECT_EQ(search.GetNumberOfPaths(~0ul), -1);
    // This form returns an empty string when there is no path; the form with an output string also
    // says so in its answer.
    EXPECT_EQ(search.GetPath(0, 0), "");
    EXPECT_EQ(search.GetPath(5, 0), "");
    text = "junk";
    EXPECT_FALSE(search.GetPath(0, 0, &text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(search.GetPath(0, 0, nullptr));
}

TEST(SearchConfigurationTest, IgnorableFoldersLoseOneTrailingSlash)
{
    struct Case {
        const char* given;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"/Library/Plug-Ins/", "/Library/Plug-Ins"},
        {"/Library/Plug-Ins", "/Library/Plug-Ins"},
        {"/a/b//", "/a/b/"},
        {"/", ""},
        {"relative", "relative"},
    };
    CFileSearch search;
    for (const auto& c : cases) {
        ASSERT_TRUE(search.SetIgnorableDirPath(c.given)) << c.given;
    }
    EXPECT_TRUE(search.SetIgnorableDirPath("/Library/Plug-Ins"));  // duplicates kept
    EXPECT_FALSE(search.SetIgnorableDirPath(""));
    EXPECT_FALSE(search.SetIgnorableDirPath(nullptr));
    // Five cases and one duplicate make six entries, indexes 0 to 5, so cases.size() + 1 is the
    // first index out of range.
    ASSERT_EQ(search.GetNumberOfIgnorableDirPaths(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string stored = "junk";
        // The answer matters for "/": its stored form is empty, the same text a failed call leaves
        // behind.
        EXPECT_TRUE(search.GetIgnorableDirPath(i, &stored));
        EXPECT_EQ(stored, cases[i].stored) << cases[i].given;
    }
    std::string stored = "junk";
    EXPECT_FALSE(search.GetIgnorableDirPath(cases.size() + 1, &stored));
    EXPECT_EQ(stored, "");
    EXPECT_FALSE(search.GetIgnorableDirPath(0, nullptr));

    EXPECT_FALSE(search.RemoveIgnorableDirPath(cases.size() + 1));
    EXPECT_TRUE(search.RemoveIgnorableDirPath(0));
    EXPECT_TRUE(search.GetIgnorableDirPath(0, &stored));
    EXPECT_EQ(stored, "/Library/Plug-Ins");  // the second entry moved down
    EXPECT_EQ(search.GetNumberOfIgnorableDirPaths(), cases.size());
}

TEST(SearchConfigurationTest, RemovingAKeywordMovesTheLaterOnesDownWithTheirPaths)
{
    CFileSearch search;
    ASSERT_TRUE(search.SetSearchExtension("txt"));
    ASSERT_TRUE(search.SetSearchPackageType("BNDL"));
    const std::string bundleType = "BNDL";
    // Files the path under each keyword it matches, by its extension or by the type passed in, so
    // no file has to exist. Piano.bundle goes to BNDL only because of the type given with it.
    search.AddPath("/a/Notes.txt", nullptr, false);
    search.AddPath("/a/Piano.bundle", &bundleType, false);
    EXPECT_EQ(search.GetNumberOfPaths(0), 1);
    EXPECT_EQ(search.GetNumberOfPaths(1), 1);

    EXPECT_FALSE(search.RemoveSearchKeywordAndPaths(2));
    // BNDL moves from index 1 to 0 and takes its path list along; the path of txt goes with its
    // keyword.
    EXPECT_TRUE(search.RemoveSearchKeywordAndPaths(0));
    EXPECT_EQ(search.GetNumberOfSearchKeywords(), 1u);
    EXPECT_EQ(search.GetKeywordIndex("BNDL", false), 0);
    EXPECT_EQ(search.GetKeywordIndex("txt", true), -1);
    EXPECT_EQ(search.GetNumberOfPaths(0), 1);
    EXPECT_EQ(search.GetPath(0, 0), "/a/Piano.bundle");

    // A keyword added again starts without paths.
    ASSERT_TRUE(search.SetSearchExtension("txt"));
    // txt was index 0 before its removal and now joins at the end as index 1.
    EXPECT_EQ(search.GetNumberOfPaths(1), 0);

    ASSERT_TRUE(search.SetIgnorableDirPath("/x"));
    search.ResetAll();
    EXPECT_EQ(search.GetNumberOfSearchKeywords(), 0u);
    EXPECT_EQ(search.GetNumberOfIgnorableDirPaths(), 0u);
    EXPECT_EQ(search.GetNumberOfPaths(0), -1);
}

TEST(SearchConfigurationTest, KeywordRecordsCopyDeeply)
{
    CFileSearch::SKeywordAndPaths record;
    EXPECT_EQ(record.keyword, "");
    EXPECT_TRUE(record.paths.empty());
    record.keyword = "txt";
    record.isExtension = true;
    record.paths = {"/a/b.txt"};
    // The copy must own its path list, so the path pushed to the record afterwards does not appear
    // in it.
    CFileSearch::SKeywordAndPaths copy = record;
    record.paths.push_back("/c.txt");
    EXPECT_EQ(copy.keyword, "txt");
    EXPECT_TRUE(copy.isExtension);
    EXPECT_EQ(copy.paths, std::vector<std::string>{"/a/b.txt"});
}

}  // namespace

/*
 * Runs CFileSearch on real folder trees and compares the paths it records with the expected ones.
 * A test first registers keywords, whose order fixes their indexes, then builds a tree, calls
 * SearchFiles and reads the paths back by keyword index. Keywords, ignorable folders and results
 * stay in the search object until ResetAll, so loops over several cases reset it first and then
 * register everything again. Folder listings come in no fixed order, so most comparisons sort both
 * sides.
 */
#include "filesearch/CFileSearch.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// An index without a keyword has a path count of -1, so the loop does not run and the result is
// empty.
std::vector<std::string> PathsOf(const CFileSearch& search, long keywordIndex)
{
    std::vector<std::string> paths;
    for (long i = 0; i < search.GetNumberOfPaths(keywordIndex); ++i) {
        paths.push_back(search.GetPath(keywordIndex, i));
    }
    return paths;
}

std::vector<std::string> Sorted(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Adds up the counts of the keywords, so an item that matches two of them counts twice, as it does
// towards the result limit.
long TotalPaths(const CFileSearch& search)
{
    long total = 0;
    for (unsigned long k = 0; k < search.GetNumberOfSearchKeywords(); ++k) {
        total += search.GetNumberOfPaths(k);
    }
    return total;
}

// The items below `folder`, depth first, each before what is inside it, the
// items of a folder in readdir order.
void WalkInReaddirOrder(const fs::path& folder, std::vector<std::string>* paths)
{
    DIR* directory = opendir(folder.c_str());
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    // Closed before going down, so the recursion holds at most one listing open however deep the
    // tree is.
    closedir(directory);
    for (const auto& name : names) {
        paths->push_back((folder / name).string());
        // is_directory follows symbolic links, so this walk suits a tree without link cycles.
        if (fs::is_directory(folder / name)) {
            WalkInReaddirOrder(folder / name, paths);
        }
    }
}

// GoogleTest builds a new fixture for each test, so each starts with its own temporary folder and
// a search without keywords or results.
class DirectorySearchTest : public ::testing::Test {
protected:
    // Items are recorded under the resolved form of the temporary folder.
    fs::path Make(const std::string& relative)
    {
        fs::path path = root / relative;
        fs::create_directories(path);
        return path;
    }
    // Tests pass nested names without calling Make first, so they rely on WriteFile to create the
    // folders on the way.
    fs::path Touch(const std::string& relative, const std::string& content = "")
    {
        zoqtest::WriteFile(root / relative, content);
        return root / relative;
    }
    std::string Path(const std::string& relative) const { return (root / relative).string(); }

    zoqtest::TempDir temp;
    // Members are built in declaration order. temp must stay above root, because canonical needs a
    // folder that already exists.
    fs::path root = fs::canonical(temp.path());
    CFileSearch search;
};

TEST_F(DirectorySearchTest, StartFailsOnNothingAndOnPlainFiles)
{
    // Each plain file used as a start matches one of these two keywords, so a start that was
    // recorded itself would show in the total.
    ASSERT_TRUE(search.SetSearchExtension(""));
    ASSERT_TRUE(search.SetSearchExtension("txt"));
    Touch("file.txt");
    Touch("plain");
    fs::create_symlink(root / "nothing", root / "dangling");
    for (const std::string& start :
         {std::string(), Path("nothing"), Path("file.txt"), Path("plain"), Path("dangling")}) {
        EXPECT_FALSE(search.SearchFiles(start.c_str(), 0, false)) << start;
    }
    EXPECT_FALSE(search.SearchFiles(nullptr, 0, false));
    EXPECT_EQ(TotalPaths(search), 0);
}

TEST_F(DirectorySearchTest, LimitsAtTheStartAnswerTrueAndRecordNothing)
{
    ASSERT_TRUE(search.SetSearchExtension(""));
    Make("dir/inner");
    // This names nothing, and a start that names nothing answers false in the test above. The
    // answer true therefore shows that the length is tested before the folder is looked up.
    const std::string tooLong = Path(std::string(1100, 'x'));
    struct Case {
        std::string start;
        long depth;
    };
    // Valid depths run from 0 to 19. With LONG_MAX, adding one before comparing would overflow.
    for (const Case& c : {Case{Path("dir"), 20}, Case{Path("dir"), -1}, Case{Path("dir"), LONG_MAX},
                          Case{Path("dir"), LONG_MIN}, Case{tooLong, 0}}) {
        EXPECT_TRUE(search.SearchFiles(c.start.c_str(), c.depth, false)) << c.start << " " << c.depth;
    }
    EXPECT_EQ(TotalPaths(search), 0);
    EXPECT_TRUE(search.SearchFiles(Path("dir").c_str(), 19, false));  // listed, items at 19 examined
    EXPECT_EQ(PathsOf(search, 0), std::vector<std::string>{Path("dir/inner")});
}

TEST_F(DirectorySearchTest, ExtensionsMatchInNormalForm)
{
    ASSERT_TRUE(search.SetSearchExtension(".TXT"));
    // A byte above ASCII switches off lower-casing for the whole extension, so this keyword keeps
    // its capital T. Only x.T\xC3\xABxt matches it; the two files below that differ in case do
    // not.
    ASSERT_TRUE(search.SetSearchExtension(".T\xC3\xABxt"));
    Touch("Notes.TXT");
    Touch("Notes");
    Touch(".txt");  // the name only begins with a dot
    Touch("a.b.txt");
    Touch("Notes.txt.bak");
    Touch("Plug.");
    Touch("folder.txt/inside.txt");  // a matching folder is recorded and entered
    Touch("x.T\xC3\xABxt");
    Touch("x.t\xC3\xABxt");
    Touch("y.T\xC3\xABXT");
    ASSERT_TRUE(search.SearchFiles(root.c_str(), 0, false));
    EXPECT_EQ(Sorted(PathsOf(search, 0)),
              Sorted({Path("Notes.TXT"), Path("a.b.txt"), Path("folder.txt"), Path("folder.txt/inside.txt")}));
    EXPECT_EQ(PathsOf(search, 1), std::vector<std::string>{Path("x.T\xC3\xABxt")});
}

TEST_F(DirectorySearchTest, EmptyExtensionMatchesEveryItemWithoutOne)
{
    ASSERT_TRUE(search.SetSearchExtension("."));
    Touch("Notes");
    Touch(".hidden");
    Touch("Plug.");
    Touch("a.txt");
    Touch("dir/inner");
    // dir.d has the extension d and is not recorded, yet it is entered, so deep is found.
    Touch("dir.d/deep");
    fs::create_symlink(root / "nothing", root / "dangling");  // cannot be resolved: skipped
    ASSERT_TRUE(search.SearchFiles(root.c_str(), 0, false));
    EXPECT_EQ(Sorted(PathsOf(search, 0)), Sorted({Path("Notes"), Path(".hidden"), Path("Plug."), Path("dir"),
                                                  Path("dir/inner"), Path("dir.d/deep")}));
}

TEST_F(DirectorySearchTest, PackageTypesComeFromPkgInfoOrInfoPlist)
{
    // The order of these three calls gives the indexes used below: 0 for the type BNDL, 1 for the
    // extension, 2 for the empty type.
    ASSERT_TRUE(search.SetSearchPackageType("BNDL"));
    ASSERT_TRUE(search.SetSearchExtension("bundle"));
    ASSERT_TRUE(search.SetSearchPackageType(""));  // type code 0 never matches a package type
    Touch("a.bundle/Contents/PkgInfo", "BNDL????");
    Make("a.bundle/Contents/Resources/inner.bundle");  // bundles are entered
    // Has neither PkgInfo nor Info.plist, so it has no package type: it matches by extension only,
    // and the empty type at index 2 does not pick it up.
    Make("b.bundle/Contents");
    Touch("c.plug/Contents/Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                        "<key>CFBundlePackageType</key><string>BNDL</string></dict></plist>");
    Touch("d.plug/Contents/PkgInfo", "APPL????");
    // A plain file with the text of a PkgInfo. The type is read from Contents inside a folder, so
    // this matches by extension alone.
    Touch("f.bundle", "BNDL????");
    ASSERT_TRUE(search.SearchFiles(root.c_str(), 0, false));
    EXPECT_EQ(Sorted(PathsOf(search, 0)), Sorted({Path("a.bundle"), Path("c.plug")}));
    EXPECT_EQ(Sorted(PathsOf(search, 1)), Sorted({Path("a.bundle"), Path("a.bundle/Contents/Resources/inner.bundle"),
                                                  Path("b.bundle"), Path("f.bundle")}));
    EXPECT_EQ(search.GetNumberOfPaths(2), 0);
}

TEST_F(DirectorySearchTest, IgnorableFolderIsNeitherRecordedNorEntered)
{
    Make("tree/skip.bundle/inner.bundle");
    Make("tree/keep.bundle/in.bundle");
    Make("tree/other/deep.bundle");
    // The link lies beside tree, not in it, so the search never meets it; it only serves to spell
    // an ignorable path.
    fs::create_directory_symlink(root / "tree", root / "through");
    // One folder named in several forms: unresolved, with a trailing slash,
    // through a link, with a ".." on the way; and entries that name nothing,
    // which are passed over.
    const std::string raw = temp.path().string();
    for (const std::string& ignorable :
         {raw + "/tree/skip.bundle/", Path("through/skip.bundle"), Path("tree/other/../skip.bundle")}) {
        // Also drops the ignorable folders. Without this, the entry from the first round would go
        // on hiding skip.bundle and the later spellings would prove nothing.
        search.ResetAll();
        ASSERT_TRUE(search.SetSearchExtension("bundle"));
        // Stored as an empty string once its slash is removed. It must not act as a prefix of
        // every path, or nothing would be found.
        ASSERT_TRUE(search.SetIgnorableDirPath("/"));
        ASSERT_TRUE(search.SetIgnorableDirPath(Path("nothing").c_str()));
        ASSERT_TRUE(search.SetIgnorableDirPath(ignorable.c_str()));
        ASSERT_TRUE(search.SearchFiles(Path("tree").c_str(), 0, false)) << ignorable;
        EXPECT_EQ(Sorted(PathsOf(search, 0)), Sorted({Path("tree/keep.bundle"), Path("tree/keep.bundle/in.bundle"),
                                                      Path("tree/other/deep.bundle")}))
            << ignorable;
    }
}

TEST_F(DirectorySearchTest, UniqueBaseNamesKeepsOnePathPerBaseName)
{
    Touch("a/Piano.txt");
    Touch("b/Piano.TXT");
    Touch("b/piano.txt");  // base names compare with case
    Touch("c/Plug.");
    Touch("d/Plug.");
    for (bool unique : {true, false}) {
        search.ResetAll();
        ASSERT_TRUE(search.SetSearchExtension("txt"));
        ASSERT_TRUE(search.SetSearchExtension(""));
        ASSERT_TRUE(search.SearchFiles(root.c_str(), 0, unique));
        std::vector<std::string> found = PathsOf(search, 0);
        if (unique) {
            // Stops the test here if the count is wrong, since the next lines index both elements.
            ASSERT_EQ(found.size(), 2u);
            EXPECT_NE(found[0], found[1]);
            EXPECT_TRUE(found[0].ends_with("/piano.txt") || found[1].ends_with("/piano.txt"));
            // a, b, c, d, and one of the two names that end in a dot
            EXPECT_EQ(search.GetNumberOfPaths(1), 5);
        } else {
            EXPECT_EQ(found.size(), 3u);
            EXPECT_EQ(search.GetNumberOfPaths(1), 6);
        }
        // Results accumulate: a second search adds only what is not held.
        ASSERT_TRUE(search.SearchFiles(root.c_str(), 0, unique));
        // Without the unique flag the same three paths are stored again, 3 + 3 = 6. With it both
        // base names are already held, and the count stays at 2.
        EXPECT_EQ(search.GetNumberOfPaths(0), unique ? 2 : 6);
    }
}

TEST_F(DirectorySearchTest, DepthBoundaryIsNineteenLevelsBelowTheStart)
{
    std::string chain;
    for (int level = 0; level <= 20; ++level) {
        // The first name gets no slash in front: root / relative would discard root if relative
        // began with one.
        chain += (level ? "/d" : "d") + std::to_string(level);
    }
    Make(chain);
    struct Case {
        long startDepth;
        size_t recorded;
    };
    // The chain has 21 folders, d0 to d20. From depth 0, d0 to d19 sit at depths 0 to 19 and d20
    // is out of reach: 20 paths. From depth 1, d0 to d18 remain, 19 paths; from depth 19, only d0.
    for (const Case& c : {Case{0, 20}, Case{1, 19}, Case{19, 1}}) {
        search.ResetAll();
        ASSERT_TRUE(search.SetSearchExtension(""));
        ASSERT_TRUE(search.SearchFiles(root.c_str(), c.startDepth, false));
        const std::vector<std::string> found = PathsOf(search, 0);
        ASSERT_EQ(found.size(), c.recorded) << c.startDepth;
        const std::string deepest = "/d" + std::to_string(c.recorded - 1);
        // A folder is recorded before what is inside it, so in a single chain the last path is the
        // deepest.
        EXPECT_TRUE(found.back().ends_with(deepest)) << found.back();
    }
}

TEST_F(DirectorySearchTest, PathsLongerThan1023BytesAreNotExamined)
{
    // Folders of plain names until the rest fits one name.
    std::string folder = root.string();
    size_t rest = 1023 - folder.size() - 1;  // the name that makes a 1023-byte path
    // The length of folder plus one slash plus rest stays 1023 throughout. If folder has 23 bytes,
    // rest starts at 999 and four names of 200 bytes take it to 195, with folder then at 827: 827
    // + 1 + 195 = 1023. Taking at most rest - 100 leaves at least 99 bytes, enough for the
    // subtractions below, and 250 keeps the last name under the usual limit of 255 bytes.
    while (rest > 250) {
        const size_t length = std::min<size_t>(200, rest - 100);
        folder += "/" + std::string(length, 'f');
        rest -= length + 1;
    }
    // The extension takes 4 bytes, so rest - 4 letters fill the path to exactly 1023 bytes and
    // rest - 3 make it 1024.
    const std::string fits = folder + "/" + std::string(rest - 4, 'a') + ".hit";
    const std::string over = folder + "/" + std::string(rest - 3, 'b') + ".hit";
    ASSERT_EQ(fits.size(), 1023u);
    ASSERT_EQ(over.size(), 1024u);
    zoqtest::WriteFile(fits, "");
    zoqtest::WriteFile(over, "");
    fs::create_directories(over + "x/inside.hit");  // a folder over the limit is not entered either

    ASSERT_TRUE(search.SetSearchExtension("hit"));
    ASSERT_TRUE(search.SearchFiles(root.c_str(), 0, false));
    EXPECT_EQ(PathsOf(search, 0), std::vector<std::string>{fits});
}

TEST_F(DirectorySearchTest, ResultLimitAdmitsItemsWhileAtMost1023AreStored)
{
    // sub.hit is the only item directly below the start; it matches the extension and, through its
    // PkgInfo, the type BNDL. Of the items inside it, only inner.hit matches.
    Touch("sub.hit/Contents/PkgInfo", "BNDL????");
    Touch("sub.hit/inner.hit");
    struct Case {
        int stored;  // paths stored before the search
        bool withPackageType;
        long expectedTotal;
    };
    const std::vector<Case> cases = {
        {1022, false, 1024},  // sub.hit makes 1023, so inner.hit is still admitted
        {1023, false, 1024},  // sub.hit is recorded but not entered
        {1024, false, 1024},  // nothing more
        {1023, true, 1025},   // the item admitted last matches two keywords
    };
    for (const Case& c : cases) {
        search.ResetAll();
        ASSERT_TRUE(search.SetSearchExtension("hit"));
        if (c.withPackageType) {
            ASSERT_TRUE(search.SetSearchPackageType("BNDL"));
        }
        for (int i = 0; i < c.stored; ++i) {
            // The path need not exist on disk. The null type leaves only the extension to match,
            // so each call stores one path even when BNDL is also a keyword.
            search.AddPath("/earlier/" + std::to_string(i) + ".hit", nullptr, false);
        }
        ASSERT_EQ(TotalPaths(search), c.stored);
        // The total is tested before an item is examined, so 1023 still lets one more through.
        // That item can add one path per keyword it matches, which is how the total reaches 1025.
        EXPECT_EQ(search.IsOKToKeepSearching(root.c_str(), 0), c.stored <= 1023);
        ASSERT_TRUE(search.SearchFiles(root.c_str(), 0, false));
        EXPECT_EQ(TotalPaths(search), c.expectedTotal) << c.stored;
    }
}

TEST_F(DirectorySearchTest, LimitTestRefusesBadArguments)
{
    // A null path and depths outside 0 to 19 are refused. The path is only measured, not looked
    // up: names that do not exist and the empty string pass, up to 1023 bytes.
    EXPECT_FALSE(search.IsOKToKeepSearching(nullptr, 0));
    EXPECT_FALSE(search.IsOKToKeepSearching("/a", -1));
    EXPECT_FALSE(search.IsOKToKeepSearching("/a", 20));
    EXPECT_TRUE(search.IsOKToKeepSearching("/a", 19));
    EXPECT_TRUE(search.IsOKToKeepSearching("", 0));
    EXPECT_TRUE(search.IsOKToKeepSearching(std::string(1023, 'a').c_str(), 0));
    EXPECT_FALSE(search.IsOKToKeepSearching(std::string(1024, 'a').c_str(), 0));
    // Nothing is compared here; the call passes by returning.
    search.SearchSubDirAndFile(nullptr, 0, 0, false);  // ignored
}

TEST_F(DirectorySearchTest, SymbolicLinkCycleEndsAtTheDepthLimit)
{
    Touch("a/f");
    fs::create_directory_symlink(root / "a", root / "a/loop");
    ASSERT_TRUE(search.SetSearchExtension(""));
    // Taken before the first walk and compared after the second, so a listing left open at any
    // level of either one shows up.
    const int openBefore = zoqtest::CountOpenFiles();

    ASSERT_TRUE(search.SearchFiles(root.c_str(), 0, false));
    // a at depth 0; f and loop at every depth from 1 to 19, all named below
    // the folder the link leads to.
    EXPECT_EQ(search.GetNumberOfPaths(0), 1 + 19 * 2);
    for (const auto& path : PathsOf(search, 0)) {
        // Only the folder part is resolved: a/loop/loop is stored as a/loop, not as a.
        EXPECT_TRUE(path == Path("a") || path == Path("a/f") || path == Path("a/loop")) << path;
    }
    // Drops the 39 paths with their keyword, so the one added next is index 0 again and starts
    // empty.
    ASSERT_TRUE(search.RemoveSearchKeywordAndPaths(0));
    ASSERT_TRUE(search.SetSearchExtension(""));
    ASSERT_TRUE(search.SearchFiles(root.c_str(), 0, true));
    EXPECT_EQ(Sorted(PathsOf(search, 0)), Sorted({Path("a"), Path("a/f"), Path("a/loop")}));

    EXPECT_EQ(zoqtest::CountOpenFiles(), openBefore);
}

TEST_F(DirectorySearchTest, ItemsComeDepthFirstInListingOrderAndEveryListingIsClosed)
{
    for (const char* file : {"one/two/three", "one/two/four", "one/five", "six", "seven/eight/nine", "ten"}) {
        Touch(file);
    }
    Make("seven/empty");
    std::vector<std::string> expected;
    // The expected order comes from a second listing of the same folders, so the tree must not
    // change between this walk and the search.
    WalkInReaddirOrder(root, &expected);
    ASSERT_TRUE(search.SetSearchExtension(""));
    const int openBefore = zoqtest::CountOpenFiles();
    ASSERT_TRUE(search.SearchFiles(root.c_str(), 0, false));
    EXPECT_EQ(zoqtest::CountOpenFiles(), openBefore);
    EXPECT_EQ(PathsOf(search, 0), expected);

    // Also when a limit stops the walk partway.
    for (int i = static_cast<int>(TotalPaths(search)); i < 1023; ++i) {
        // The tree holds 11 items, so the count starts at 11 and 1012 paths are added to reach
        // 1023. They have no extension and so match the empty keyword.
        search.AddPath("/earlier/" + std::to_string(i), nullptr, false);
    }
    // At 1023 the first item is still admitted and stored a second time, since unique is false.
    // That makes 1024 and stops the walk with the start folder's listing not yet used up.
    ASSERT_TRUE(search.SearchFiles(root.c_str(), 0, false));
    EXPECT_EQ(zoqtest::CountOpenFiles(), openBefore);
    EXPECT_EQ(TotalPaths(search), 1024);
}

}  // namespace

// Discovery: every plug-in once, by extension or package type, and never the
// files inside a bundle that was itself found; no limit on how many, how deep
// or how long; each folder entered once, so link loops end; every folder
// that cannot be read named with the reason.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "scanner/find/CDirectoryWalker.h"
#include "scanner/find/CPathExclusions.h"
#include "scanner/find/CPluginFinder.h"

namespace fs = std::filesystem;

namespace {

void MakeBundle(const fs::path& bundle, const std::string& executable)
{
    zoqtest::WriteFile(bundle / "Contents/x86_64-linux" / (executable + ".so"), "code");
}

// The paths of the plug-ins found, relative to `tree`.
std::vector<std::string> Found(const CPluginFinder& finder, const fs::path& tree)
{
    std::vector<std::string> found;
    for (const auto& plugin : finder.Plugins()) {
        found.push_back(fs::path(plugin.path).lexically_relative(tree).string());
    }
    return found;
}

// Makes a chain of `depth` folders below `root`, each named after its level
// and padded to `nameLength` bytes. Each holds, beside the next, a folder
// "side" with the plug-in file P<level>.so, so a walk must come back to every
// level after going deeper. Made through descriptors, since the whole path
// may be longer than one call takes. Answers the plug-ins' paths relative to
// `root`, sorted; the bottom folder holds Bottom.bundle.
std::vector<std::string> MakeChain(const fs::path& root, int depth, size_t nameLength)
{
    std::vector<std::string> plugins;
    std::string relative;
    int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < depth && folder >= 0; ++level) {
        std::string name = std::to_string(level);
        name.resize(std::max(nameLength, name.size()), 'n');
        const std::string plugin = "P" + std::to_string(level) + ".so";
        mkdirat(folder, "side", 0755);
        const int side = openat(folder, "side", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(openat(side, plugin.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        close(side);
        plugins.push_back(relative + "side/" + plugin);
        mkdirat(folder, name.c_str(), 0755);
        const int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = next;
        relative += name + "/";
    }
    EXPECT_EQ(mkdirat(folder, "Bottom.bundle", 0755), 0) << "cannot make the chain below " << root;
    close(folder);
    plugins.push_back(relative + "Bottom.bundle");
    std::sort(plugins.begin(), plugins.end());
    return plugins;
}

// Runs `work` in a child process as the unprivileged user nobody when the
// test runs as root, who reads any folder whatever its permissions; in this
// process otherwise. Answers what `work` answered, or nothing when the user
// cannot be changed.
std::optional<std::string> AsUnprivileged(const std::function<std::string()>& work)
{
    if (geteuid() != 0) {
        return work();
    }
    const passwd* nobody = getpwnam("nobody");
    const uid_t user = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t group = nobody != nullptr ? nobody->pw_gid : 65534;
    int ends[2];
    if (pipe(ends) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 || setresuid(user, user, user) != 0) {
            _exit(3);
        }
        const std::string answer = work();
        _exit(write(ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 4);
    }
    close(ends[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return answer;
}

TEST(PluginFinder, FindsEachPluginOnceWithItsKind)
{
    zoqtest::TempDir dir;
    fs::path root = fs::canonical(dir.path());
    fs::path tree = root / "tree";
    MakeBundle(tree / "A.bundle", "A");
    zoqtest::WriteFile(tree / "deep/er/B.so", "code");
    MakeBundle(tree / "M.ZOQ3", "M");
    MakeBundle(tree / "Pkg.plugin", "Pkg");
    zoqtest::WriteFile(tree / "Pkg.plugin/Contents/PkgInfo", "BNDL????");
    MakeBundle(tree / "Other.plugin", "Other");  // no package type: only its .so counts
    zoqtest::WriteFile(tree / "notes.txt", "text");
    fs::create_symlink(root / "nowhere", tree / "Dangling.bundle");
    MakeBundle(root / "outside/Real.bundle", "Real");
    fs::create_symlink(root / "outside/Real.bundle", tree / "Link.bundle");

    CPluginFinder finder;
    std::string warning;
    ASSERT_TRUE(finder.Search(tree.string() + "/", &warning)) << warning;
    EXPECT_TRUE(warning.empty()) << warning;
    ASSERT_TRUE(finder.Search(tree.string(), &warning));  // a second time changes nothing
    // A search that starts inside a bundle found adds nothing of it.
    ASSERT_TRUE(finder.Search((tree / "A.bundle").string(), &warning));

    std::vector<std::pair<std::string, EPluginKind>> found;
    for (const auto& plugin : finder.Plugins()) {
        found.emplace_back(fs::path(plugin.path).lexically_relative(tree).string(), plugin.kind);
    }
    const std::vector<std::pair<std::string, EPluginKind>> expected = {
        {"A.bundle", EPluginKind::Legacy},   {"Link.bundle", EPluginKind::Legacy},
        {"M.ZOQ3", EPluginKind::Component},  {"Other.plugin/Contents/x86_64-linux/Other.so", EPluginKind::Legacy},
        {"Pkg.plugin", EPluginKind::Legacy}, {"deep/er/B.so", EPluginKind::Legacy},
    };
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(finder.Skipped().empty());

    EXPECT_FALSE(finder.Search((root / "missing").string(), &warning));
    EXPECT_EQ(warning, "cannot search " + (root / "missing").string() + ": No such file or directory");
}

TEST(PluginFinder, FindsEveryBundleOfALargeFolder)
{
    // Far more bundles, each with its executable, than the directory search
    // of the probe keeps (it stops at 1024 paths, counting the executables).
    zoqtest::TempDir dir;
    std::vector<std::string> expected;
    for (int i = 0; i < 1500; ++i) {
        expected.push_back("Synth" + std::to_string(i) + ".bundle");
        MakeBundle(dir / expected.back(), "Synth" + std::to_string(i));
    }
    std::sort(expected.begin(), expected.end());

    CPluginFinder finder;
    std::string warning;
    ASSERT_TRUE(finder.Search(dir.path().string(), &warning));
    EXPECT_TRUE(warning.empty()) << warning;
    EXPECT_EQ(Found(finder, dir.path()), expected);
}

TEST(PluginFinder, FindsPluginsAtAnyDepthAndPathLength)
{
    struct SCase {
        int depth;
        size_t nameLength;
        size_t openFolderLimit;
    };
    // 40 levels deep; then paths of about 4,800 bytes, beyond what one call
    // takes; each with the folders held open bounded as usual, and with one
    // open at a time, so that every level is opened again from the root.
    const SCase cases[] = {{40, 8, CDirectoryWalker::kOpenFolderLimit},
                           {40, 8, 1},
                           {24, 200, CDirectoryWalker::kOpenFolderLimit},
                           {24, 200, 1}};
    for (const SCase& test : cases) {
        SCOPED_TRACE("depth " + std::to_string(test.depth) + ", names of " + std::to_string(test.nameLength) +
                     " bytes, " + std::to_string(test.openFolderLimit) + " open");
        zoqtest::TempDir dir;
        const std::vector<std::string> expected = MakeChain(dir.path(), test.depth, test.nameLength);
        const int openBefore = zoqtest::CountOpenFiles();
        CPluginFinder finder(test.openFolderLimit);
        std::string warning;
        ASSERT_TRUE(finder.Search(dir.path().string(), &warning)) << warning;
        EXPECT_TRUE(warning.empty()) << warning;
        EXPECT_EQ(Found(finder, dir.path()), expected);
        size_t longest = 0;
        for (const auto& plugin : finder.Plugins()) {
            longest = std::max(longest, plugin.path.size());
        }
        EXPECT_GT(longest, test.nameLength < 100 ? 0u : 4096u);
        EXPECT_EQ(zoqtest::CountOpenFiles(), openBefore);
    }
}

TEST(DirectoryWalker, HoldsFewFoldersOpenAndEntersEachOnce)
{
    zoqtest::TempDir dir;
    const int depth = 40;
    MakeChain(dir.path(), depth, 4);
    const size_t limit = 2;
    CDirectoryWalker walker(limit);
    const int openBefore = zoqtest::CountOpenFiles();
    int mostOpen = 0;
    std::set<std::string> visited;
    int visits = 0;
    ASSERT_TRUE(walker.Walk(dir.path().string(), [&](CDirectoryWalker::SFolder& folder) {
        mostOpen = std::max(mostOpen, zoqtest::CountOpenFiles() - openBefore);
        visited.insert(folder.path);
        ++visits;
        for (auto& entry : folder.entries) {
            entry.enter = entry.isFolder;
        }
        return true;
    }));
    // The root, each level and its side folder, and the bottom bundle.
    EXPECT_EQ(visits, 2 * depth + 2);
    EXPECT_EQ(visited.size(), static_cast<size_t>(visits));
    // The root, the folders held open, the one being visited and the count's own listing.
    EXPECT_LE(mostOpen, static_cast<int>(limit) + 3);
    EXPECT_EQ(zoqtest::CountOpenFiles(), openBefore);
    EXPECT_TRUE(walker.Walk(dir.path().string(), [&](CDirectoryWalker::SFolder&) { return ++visits > 0; }));
    EXPECT_EQ(visits, 2 * depth + 2);  // every folder was entered before
}

// A scan that is interrupted stops its search where it is, leaving no
// folder open, and searches nothing more.
TEST(DirectoryWalker, AWalkAskedToStopEntersNoMoreFolders)
{
    zoqtest::TempDir dir;
    MakeChain(dir.path(), 40, 4);
    CDirectoryWalker walker(2);
    const int openBefore = zoqtest::CountOpenFiles();
    int visits = 0;
    walker.StopWhen([&] { return visits >= 5; });
    auto visit = [&](CDirectoryWalker::SFolder& folder) {
        ++visits;
        for (auto& entry : folder.entries) {
            entry.enter = entry.isFolder;
        }
        return true;
    };
    EXPECT_TRUE(walker.Walk(dir.path().string(), visit));
    EXPECT_EQ(visits, 5);
    EXPECT_EQ(zoqtest::CountOpenFiles(), openBefore);
    fs::create_directories(dir / "other/Sub");
    EXPECT_TRUE(walker.Walk((dir / "other").string(), visit));
    EXPECT_EQ(visits, 5);
}

TEST(PluginFinder, LinkLoopsEndAndDirectPathsComeFirst)
{
    zoqtest::TempDir dir;
    fs::path root = fs::canonical(dir.path());
    fs::path tree = root / "tree";
    MakeBundle(tree / "a/X.bundle", "X");
    fs::create_directory_symlink("..", tree / "a/up");             // back to the start
    fs::create_directory_symlink(".", tree / "a/self");            // to itself
    fs::create_directory_symlink("a", tree / "b");                 // to a folder walked directly too
    fs::create_directory_symlink(root / "outside", tree / "ext");  // out of the tree ...
    zoqtest::WriteFile(root / "outside/Y.so", "code");
    fs::create_directory_symlink(tree, root / "outside/back");   // ... and back into it
    fs::create_symlink(root / "outside/Y.so", tree / "a/Z.so");  // a link to a file is the plug-in it names

    CPluginFinder finder;
    std::string warning;
    ASSERT_TRUE(finder.Search(tree.string(), &warning));
    EXPECT_TRUE(warning.empty()) << warning;
    EXPECT_EQ(Found(finder, tree), (std::vector<std::string>{"a/X.bundle", "a/Z.so", "ext/Y.so"}));
    EXPECT_TRUE(finder.Skipped().empty());
}

TEST(PluginFinder, NamesEachFolderItCannotReadWithTheReason)
{
    zoqtest::TempDir dir;
    fs::path tree = dir / "tree";
    MakeBundle(tree / "open/O.bundle", "O");
    MakeBundle(tree / "locked/L.bundle", "L");
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(tree / "locked", fs::perms::none);

    const std::optional<std::string> answer = AsUnprivileged([&] {
        CPluginFinder finder;
        std::string report;
        std::string warning;
        for (const fs::path& folder : {tree, tree / "locked"}) {
            report += "searched " + std::to_string(finder.Search(folder.string(), &warning)) + "\n";
            report += "warning " + warning + "\n";
        }
        for (const auto& plugin : finder.Plugins()) {
            report += "plugin " + fs::path(plugin.path).lexically_relative(tree).string() + "\n";
        }
        for (const auto& skipped : finder.Skipped()) {
            report +=
                "skipped " + fs::path(skipped.path).lexically_relative(tree).string() + ": " + skipped.reason + "\n";
        }
        return report;
    });
    fs::permissions(tree / "locked", fs::perms::owner_all);
    if (!answer) {
        GTEST_SKIP() << "cannot run the search as an unprivileged user, and root reads every folder";
    }
    const std::string locked = (tree / "locked").string();
    EXPECT_EQ(*answer, "searched 1\n"
                       "warning passed over " +
                           locked +
                           ": Permission denied\n"
                           "searched 0\n"
                           "warning cannot search " +
                           locked +
                           ": Permission denied\n"
                           "plugin open/O.bundle\n"
                           "skipped locked: Permission denied\n");
}

// A path given to the scan names the plug-in that the search of a folder
// above it finds, under the same path: what lies inside a bundle names the
// outermost bundle around it.
TEST(PluginFinder, APathGivenToTheScanStandsForThePluginTheSearchFindsThere)
{
    zoqtest::TempDir dir;
    const fs::path tree = fs::canonical(dir.path()) / "tree";
    MakeBundle(tree / "A.bundle", "A");
    MakeBundle(tree / "M.zoq3", "M");
    zoqtest::WriteFile(tree / "deep/B.so", "code");
    MakeBundle(tree / "Pkg.plugin", "Pkg");
    zoqtest::WriteFile(tree / "Pkg.plugin/Contents/PkgInfo", "BNDL????");
    MakeBundle(tree / "Outer.bundle/Contents/Inner.bundle", "Inner");
    MakeBundle(tree / "Other.plugin", "Other");  // no package type: a folder, with a plug-in in it
    zoqtest::WriteFile(tree / "notes.txt", "text");
    fs::create_symlink(tree / "A.bundle", tree / "Link.bundle");
    ASSERT_EQ(mkfifo((tree / "fifo").c_str(), 0600), 0);

    using EKind = SSearchTarget::EKind;
    struct SCase {
        std::string given;  // relative to the tree, or absolute
        EKind kind;
        std::string path;  // relative to the tree
    };
    const SCase cases[] = {
        {"A.bundle", EKind::Plugin, "A.bundle"},
        {"A.bundle/", EKind::Plugin, "A.bundle"},
        {"A.bundle/Contents/x86_64-linux/A.so", EKind::Plugin, "A.bundle"},
        {"A.bundle/Contents", EKind::Plugin, "A.bundle"},
        {"deep/../A.bundle/./Contents/x86_64-linux/A.so", EKind::Plugin, "A.bundle"},
        {"M.zoq3/Contents/x86_64-linux/M.so", EKind::Plugin, "M.zoq3"},
        {"deep/B.so", EKind::Plugin, "deep/B.so"},
        {"Pkg.plugin/Contents/x86_64-linux/Pkg.so", EKind::Plugin, "Pkg.plugin"},
        {"Outer.bundle/Contents/Inner.bundle/Contents/x86_64-linux/Inner.so", EKind::Plugin, "Outer.bundle"},
        {"Link.bundle/Contents/x86_64-linux/A.so", EKind::Plugin, "Link.bundle"},
        {"Other.plugin/Contents/x86_64-linux/Other.so", EKind::Plugin, "Other.plugin/Contents/x86_64-linux/Other.so"},
        {"Other.plugin", EKind::Folder, "Other.plugin"},
        {"deep", EKind::Folder, "deep"},
        {"deep/", EKind::Folder, "deep"},
        {"missing", EKind::Folder, "missing"},
        {"missing/Gone.bundle", EKind::Folder, "missing/Gone.bundle"},
        {"notes.txt", EKind::Neither, "notes.txt"},
        {"fifo", EKind::Neither, "fifo"},
        {"notes.txt/inside", EKind::Folder, "notes.txt/inside"},  // cannot be examined: its search says why
    };
    CPluginFinder search;
    std::string warning;
    ASSERT_TRUE(search.Search(tree.string(), &warning)) << warning;
    std::set<std::string> found;
    for (const auto& plugin : search.Plugins()) {
        found.insert(plugin.path);
    }
    const fs::path before = fs::current_path();
    fs::current_path(tree);
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.given);
        const SSearchTarget target = CPluginFinder::TargetOf(test.given);
        EXPECT_EQ(target.kind, test.kind);
        EXPECT_EQ(target.path, (tree / test.path).string());
        if (target.kind == EKind::Plugin) {
            EXPECT_TRUE(found.contains(target.path)) << "the search finds no plug-in there";
        }
    }
    fs::current_path(before);
}

TEST(PathExclusions, MatchThePathOrAFolderAboveIt)
{
    struct SCase {
        const char* pattern;
        const char* path;
        bool match;
    };
    const SCase cases[] = {
        {"*.so", "/usr/lib/zoq/Single.so", true},  // `*` crosses slashes
        {"*/Broken.bundle", "/a/b/Broken.bundle", true},
        {"*/Broken.bundle", "/a/b/NotBroken.bundle", false},
        {"/a/old", "/a/old/X.bundle", true},  // a folder, and everything below it
        {"/a/old", "/a/older/X.bundle", false},
        {"*/old", "/a/b/old/c/X.so", true},
        {"/a/?/X.so", "/a/b/X.so", true},
        {"/a/?/X.so", "/a/bc/X.so", false},
        {"*/.hidden", "/home/me/.hidden/X.so", true},  // a leading dot is nothing special
        {"/a/[xy]*", "/a/y.so", true},
        {"/a/\\*.so", "/a/*.so", true},  // a backslash makes `*` plain
        {"/a/\\*.so", "/a/b.so", false},
        {"/A/*", "/a/b.so", false},  // case counts
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(std::string(test.pattern) + " on " + test.path);
        CPathExclusions exclusions({test.pattern});
        EXPECT_EQ(exclusions.LeavesOut(test.path, true), test.match);
    }
    for (const char* pattern : {"", "Broken.bundle", "old/*"}) {
        EXPECT_FALSE(CPathExclusions::ProblemWith(pattern).empty()) << pattern;
    }
    for (const char* pattern : {"/a", "*x", "?x", "[/]a", "\\/a"}) {
        EXPECT_EQ(CPathExclusions::ProblemWith(pattern), "") << pattern;
    }
}

// A folder left out is not entered, so one that cannot be read is not
// skipped either; each path is counted once, under the first pattern that
// matches it.
TEST(PluginFinder, ExclusionsLeaveOutWhatTheyMatchAndCountIt)
{
    zoqtest::TempDir dir;
    const fs::path tree = fs::canonical(dir.path()) / "tree";
    MakeBundle(tree / "keep/A.bundle", "A");
    zoqtest::WriteFile(tree / "keep/B.so", "code");
    MakeBundle(tree / "keep/Broken.bundle", "Broken");
    MakeBundle(tree / "old/C.bundle", "C");
    MakeBundle(tree / "old/deeper/D.bundle", "D");
    MakeBundle(dir / "outside/Broken.bundle", "Broken");
    fs::create_directory_symlink(tree / "old", tree / "keep/again");  // the same folder by another path

    CPluginFinder finder;
    finder.Exclude({"*/old", "*/Broken.bundle", "*.so", "*/keep/again", "/nowhere/*"});
    std::string warning;
    ASSERT_TRUE(finder.Search(tree.string(), &warning)) << warning;
    ASSERT_TRUE(finder.Search(tree.string(), &warning));                    // met again, counted once
    EXPECT_FALSE(finder.Search((tree / "old/deeper").string(), &warning));  // below a folder left out
    EXPECT_EQ(warning, "");
    finder.Add((fs::canonical(dir.path()) / "outside/Broken.bundle").string());  // an argument is left out too
    finder.Add((tree / "keep/A.bundle").string());

    EXPECT_EQ(Found(finder, tree), std::vector<std::string>{"keep/A.bundle"});
    std::vector<std::tuple<std::string, size_t, size_t>> counts;
    for (const SExclusion& exclusion : finder.Exclusions()) {
        counts.emplace_back(exclusion.pattern, exclusion.plugins, exclusion.folders);
    }
    using Count = std::tuple<std::string, size_t, size_t>;
    EXPECT_EQ(
        counts,
        (std::vector<Count>{
            {"*/old", 0, 2}, {"*/Broken.bundle", 2, 0}, {"*.so", 1, 0}, {"*/keep/again", 0, 1}, {"/nowhere/*", 0, 0}}));
    EXPECT_TRUE(finder.Skipped().empty());
}

TEST(PluginFinder, DefaultFoldersAreTheUsualPlaces)
{
    const char* home = std::getenv("HOME");
    std::vector<std::string> expected;
    for (std::string kind : {"zoq3", "zoq"}) {
        if (home != nullptr && *home != '\0') {
            expected.push_back(std::string(home) + "/." + kind);
        }
        expected.push_back("/usr/lib/" + kind);
        expected.push_back("/usr/local/lib/" + kind);
    }
    EXPECT_EQ(CPluginFinder::DefaultFolders(), expected);
}

}  // namespace

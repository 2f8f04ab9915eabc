// Discovery: every plug-in once, by extension or package type, and never the
// files inside a bundle that was itself found.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "scanner/CPluginFinder.h"

namespace fs = std::filesystem;

namespace {

// The code file sits inside the bundle, as in A.bundle/Contents/x86_64-linux/A.so, so a search
// that went into a bundle it had already found would list it twice.
void MakeBundle(const fs::path& bundle, const std::string& executable)
{
    zoqtest::WriteFile(bundle / "Contents/x86_64-linux" / (executable + ".so"), "code");
}

TEST(PluginFinder, FindsEachPluginOnceWithItsKind)
{
    zoqtest::TempDir dir;
    // lexically_relative below compares path text only, so symlinks in the temporary path are
    // resolved first.
    fs::path root = fs::canonical(dir.path());
    fs::path tree = root / "tree";
    MakeBundle(tree / "A.bundle", "A");
    zoqtest::WriteFile(tree / "deep/er/B.so", "code");
    MakeBundle(tree / "M.ZOQ3", "M");
    MakeBundle(tree / "Pkg.plugin", "Pkg");
    // Pkg.plugin is otherwise laid out like Other.plugin; with this file the folder itself is
    // expected, not its .so.
    zoqtest::WriteFile(tree / "Pkg.plugin/Contents/PkgInfo", "BNDL????");
    MakeBundle(tree / "Other.plugin", "Other");  // no package type: only its .so counts
    zoqtest::WriteFile(tree / "notes.txt", "text");
    // The target is never created: the link must be neither listed nor warned about.
    fs::create_symlink(root / "nowhere", tree / "Dangling.bundle");
    MakeBundle(root / "outside/Real.bundle", "Real");
    // The target lies outside the tree and is expected under the link's name.
    fs::create_symlink(root / "outside/Real.bundle", tree / "Link.bundle");

    CPluginFinder finder;
    std::string warning;
    ASSERT_TRUE(finder.Search(tree.string() + "/", &warning)) << warning;
    EXPECT_TRUE(warning.empty()) << warning;
    ASSERT_TRUE(finder.Search(tree.string(), &warning));  // a second time changes nothing

    std::vector<std::pair<std::string, PluginKind>> found;
    for (const auto& plugin : finder.Plugins()) {
        found.emplace_back(fs::path(plugin.path).lexically_relative(tree).string(), plugin.kind);
    }
    // The comparison includes order: uppercase sorts before lowercase, so deep/er/B.so comes last.
    const std::vector<std::pair<std::string, PluginKind>> expected = {
        {"A.bundle", PluginKind::Legacy},   {"Link.bundle", PluginKind::Legacy},
        {"M.ZOQ3", PluginKind::Component},  {"Other.plugin/Contents/x86_64-linux/Other.so", PluginKind::Legacy},
        {"Pkg.plugin", PluginKind::Legacy}, {"deep/er/B.so", PluginKind::Legacy},
    };
    EXPECT_EQ(found, expected);

    EXPECT_FALSE(finder.Search((root / "missing").string(), &warning));
    EXPECT_FALSE(warning.empty());
}

TEST(PluginFinder, DefaultFoldersAreTheUsualPlaces)
{
    const char* home = std::getenv("HOME");
    std::vector<std::string> expected;
    // All zoq3 folders come before the zoq ones.
    for (std::string kind : {"zoq3", "zoq"}) {
        // An empty HOME would otherwise give "/.zoq3", a folder at the root.
        if (home != nullptr && *home != '\0') {
            expected.push_back(std::string(home) + "/." + kind);
        }
        expected.push_back("/usr/lib/" + kind);
        expected.push_back("/usr/local/lib/" + kind);
    }
    EXPECT_EQ(CPluginFinder::DefaultFolders(), expected);
}

}  // namespace

/*
 * Collects candidate paths from folders and reduces them to a list of plug-ins with their kinds.
 * Each successful Search adds to one shared set, so calls for several folders accumulate and a
 * path found twice is kept once. Plugins judges the whole set each time it is called, so its
 * answer covers the searches made so far. The kind follows from the extension alone.
 */
#include "scanner/CPluginFinder.h"

#include <cstdlib>
#include <filesystem>

#include "filesearch/CFileSearch.h"

namespace fs = std::filesystem;

namespace {

const char* const kExtensions[] = {"zoq3", "bundle", "so"};
const char* const kPackageTypes[] = {"BNDL"};

// Compares in lower case, so "Synth.ZOQ3" is a Component too; any other extension, or none, gives
// Legacy. The compared text has its dot, unlike the entries of kExtensions.
PluginKind KindOf(const std::string& path)
{
    std::string extension;
    CFileSearch names;
    CFileSearch::SplitPath(&path, nullptr, nullptr, &extension, false);
    names.MakeStringAllLower(&extension);
    return extension == ".zoq3" ? PluginKind::Component : PluginKind::Legacy;
}

// The path with every link resolved, so that the contents of a bundle reached
// through a link are still seen to lie inside it.
fs::path Resolved(const std::string& path)
{
    std::error_code failure;
    fs::path resolved = fs::weakly_canonical(path, failure);
    return failure ? fs::path(path) : resolved;
}

}  // namespace

bool CPluginFinder::Search(const std::string& folder, std::string* warning)
{
    std::error_code failure;
    std::string start = fs::absolute(folder, failure).lexically_normal().string();
    if (failure) {
        start = folder;
    }
    // The root "/" keeps its slash, or no path would be left to search.
    if (start.size() > 1 && start.back() == '/') {
        start.pop_back();
    }
    // A fresh search per folder, so that each folder gets the search's whole
    // allowance of results.
    CFileSearch search;
    for (const char* extension : kExtensions) {
        search.SetSearchExtension(extension);
    }
    for (const char* type : kPackageTypes) {
        search.SetSearchPackageType(type);
    }
    if (!search.SearchFiles(start.c_str(), 0, false)) {
        *warning = "cannot search " + folder;
        return false;
    }
    size_t stored = 0;
    for (unsigned long keyword = 0; keyword < search.GetNumberOfSearchKeywords(); ++keyword) {
        long count = search.GetNumberOfPaths(keyword);
        for (long i = 0; i < count; ++i) {
            found.insert(search.GetPath(keyword, static_cast<unsigned long>(i)));
        }
        // Counted here and not from the set, which drops duplicates and still holds earlier
        // folders' finds. A negative count must not reach the cast, which would turn it into a
        // huge number.
        stored += count > 0 ? static_cast<size_t>(count) : 0;
    }
    if (stored > CFileSearch::kMaxStoredPaths) {
        *warning = "the search of " + folder + " stopped at its limit of " +
                   std::to_string(CFileSearch::kMaxStoredPaths + 1) +
                   " finds; search its subfolders one by one to see them all";
    }
    return true;
}

std::vector<SPlugin> CPluginFinder::Plugins() const
{
    // Gathered in a pass of its own, because a bundle reached through a link can sort after its
    // contents.
    std::set<fs::path> folders;
    for (const auto& path : found) {
        std::error_code failure;
        if (fs::is_directory(path, failure)) {
            folders.insert(Resolved(path));
        }
    }
    std::vector<SPlugin> plugins;
    for (const auto& path : found) {
        bool inside = false;
        fs::path resolved = Resolved(path);
        // Starts at the parent, so a bundle is not taken to lie inside itself, and ends at the
        // root, which is its own parent. With the directory /p/A.bundle found,
        // /p/A.bundle/Contents/x.so climbs to Contents, then to A.bundle, and is dropped.
        for (fs::path up = resolved.parent_path(); !inside && up != up.parent_path(); up = up.parent_path()) {
            inside = folders.count(up) != 0;
        }
        if (!inside) {
            plugins.push_back({path, KindOf(path)});
        }
    }
    return plugins;
}

std::vector<std::string> CPluginFinder::DefaultFolders()
{
    const char* home = std::getenv("HOME");
    std::vector<std::string> folders;
    for (const char* kind : {"zoq3", "zoq"}) {
        // An empty HOME counts as unset; it would otherwise yield "/.zoq3" at the root.
        if (home != nullptr && *home != '\0') {
            folders.push_back(std::string(home) + "/." + kind);
        }
        folders.push_back(std::string("/usr/lib/") + kind);
        folders.push_back(std::string("/usr/local/lib/") + kind);
    }
    return folders;
}

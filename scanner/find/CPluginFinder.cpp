#include "scanner/find/CPluginFinder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "driver/PluginRules.h"
#include "platform/InfoPlist.h"
#include "platform/LaunchServices.h"

namespace fs = std::filesystem;

namespace {

// Legacy plug-ins come as bundles or as bare shared objects.
constexpr std::string_view kLegacyExtensions[] = {".bundle", ".so"};
constexpr OSType kBundlePackageType = 0x424E444C;  // "BNDL"

bool IsPluginName(const std::string& name)
{
    const std::string extension = LowerExtensionOf(name, true);
    if (extension == kComponentExtension) {
        return true;
    }
    for (std::string_view wanted : kLegacyExtensions) {
        if (extension == wanted) {
            return true;
        }
    }
    return false;
}

// Whether the open folder `descriptor` is a bundle of package type BNDL.
// The folder is named through its descriptor, so its own path may be of any
// length; the package type is read as everywhere else in the system.
std::string SelfPath(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

bool IsBundlePackage(int descriptor)
{
    const std::string self = SelfPath(descriptor);
    FSRef ref;
    LSItemInfoRecord info;
    return FSPathMakeRef(reinterpret_cast<const uint8_t*>(self.c_str()), &ref, nullptr) == noErr &&
           LSCopyItemInfoForRef(&ref, kLSRequestTypeCode, &info) == noErr && info.filetype == kBundlePackageType;
}

// A package type is read from a folder's Contents, so a folder without one
// costs nothing more than its listing.
bool HasContents(const CDirectoryWalker::SFolder& folder)
{
    for (const CDirectoryWalker::SEntry& entry : folder.entries) {
        if (entry.name == "Contents") {
            return true;
        }
    }
    return false;
}

// Whether the folder `path`, if it is one, is a bundle as the search tells
// one: by its name, or by its package type.
bool IsBundleFolder(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool bundle = IsPluginName(path.substr(path.rfind('/') + 1)) ||
                        (faccessat(descriptor, "Contents", F_OK, 0) == 0 && IsBundlePackage(descriptor));
    close(descriptor);
    return bundle;
}

// `path` made absolute and lexically normal, without a trailing slash: the
// form the search names everything below it in.
std::string Absolute(const std::string& path)
{
    std::error_code failure;
    std::string absolute = fs::absolute(path, failure).lexically_normal().string();
    if (failure) {
        absolute = path;
    }
    if (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    return absolute;
}

// Why the folder `path` was passed over.
std::string ReasonFor(const std::vector<SSkippedFolder>& skipped, const std::string& path)
{
    for (auto known = skipped.rbegin(); known != skipped.rend(); ++known) {
        if (known->path == path) {
            return known->reason;
        }
    }
    return "it cannot be listed";
}

}  // namespace

bool CPluginFinder::Search(const std::string& folder, std::string* warning)
{
    const std::string start = Absolute(folder);
    warning->clear();
    if (!exclusions.Empty() && exclusions.LeavesOut(start, false)) {
        return false;
    }
    starts.insert(start);
    const size_t before = walker.Skipped().size();
    const bool searched = walker.Walk(start, [this](CDirectoryWalker::SFolder& listed) { return Visit(listed); });
    if (!searched) {
        *warning = "cannot search " + folder + ": " + ReasonFor(walker.Skipped(), start);
    }
    for (size_t index = before; index < walker.Skipped().size(); ++index) {
        const SSkippedFolder& skipped = walker.Skipped()[index];
        if (skipped.path != start) {
            *warning += (warning->empty() ? "passed over " : "\npassed over ") + skipped.path + ": " + skipped.reason;
        }
    }
    for (const std::string& refused : refusedLists) {
        *warning += (warning->empty() ? "" : "\n") + refused;
    }
    refusedLists.clear();
    return searched;
}

// Keeps the plug-ins a folder holds and marks the other folders in it to be
// walked. A folder that is itself a bundle is kept whole instead.
bool CPluginFinder::Visit(CDirectoryWalker::SFolder& folder)
{
    if (!folder.isRoot && HasContents(folder)) {
        if (IsBundlePackage(folder.descriptor)) {
            found.insert(folder.path);
            foundFolders.insert(folder.path);
            return false;
        }
        NoteRefusedList(folder);
    }
    for (CDirectoryWalker::SEntry& entry : folder.entries) {
        const bool plugin = IsPluginName(entry.name);
        if ((!plugin && !entry.isFolder) ||
            (!exclusions.Empty() && exclusions.LeavesOut(folder.PathOf(entry), plugin))) {
            continue;
        }
        if (plugin) {
            Keep(folder.PathOf(entry), entry.isFolder);
        } else {
            entry.enter = true;
        }
    }
    return true;
}

void CPluginFinder::Keep(std::string path, bool isFolder)
{
    if (isFolder) {
        foundFolders.insert(path);
    }
    found.insert(std::move(path));
}

void CPluginFinder::Add(const std::string& path)
{
    if (!exclusions.Empty() && exclusions.LeavesOut(path, true)) {
        return;
    }
    std::error_code failure;
    Keep(path, fs::is_directory(path, failure));
}

// The outermost bundle on the path comes first: a search of any folder above
// it finds that one and enters it no further.
SSearchTarget CPluginFinder::TargetOf(const std::string& given)
{
    using EKind = SSearchTarget::EKind;
    const std::string path = Absolute(given);
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        std::string prefix = path.substr(0, end);
        if (IsBundleFolder(prefix)) {
            return {EKind::Plugin, std::move(prefix)};
        }
        if (end == std::string::npos) {
            break;
        }
    }
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
        return {EKind::Folder, path};
    }
    return {IsPluginName(path.substr(path.rfind('/') + 1)) ? EKind::Plugin : EKind::Neither, path};
}

// A folder whose list was refused unread has no package type from it: it is
// searched as a plain folder, which the search says, so that a bundle missed
// that way is not missed in silence.
void CPluginFinder::NoteRefusedList(const CDirectoryWalker::SFolder& folder)
{
    std::string why;
    if (InfoPlist::IsRefusedInBundle(SelfPath(folder.descriptor), &why)) {
        refusedLists.push_back(folder.path + ": its Contents/Info.plist is refused (" + why +
                               "), so it is searched as a folder, not taken for a bundle");
    }
}

std::vector<SPlugin> CPluginFinder::Plugins() const
{
    // A walk never enters a bundle, so a plug-in lies inside a bundle found
    // only when its search started in one: in a folder some other search
    // found as a bundle. Those starts are few, and mostly there are none.
    std::vector<std::string> insideBundles;
    for (const std::string& start : starts) {
        for (size_t end = start.size(); end != std::string::npos && end > 0; end = start.rfind('/', end - 1)) {
            if (foundFolders.count(start.substr(0, end)) != 0) {
                insideBundles.push_back(start + "/");
                break;
            }
        }
    }
    std::vector<SPlugin> plugins;
    plugins.reserve(found.size());
    for (const std::string& path : found) {
        bool inside = false;
        for (const std::string& start : insideBundles) {
            inside = inside || path.compare(0, start.size(), start) == 0;
        }
        if (!inside) {
            plugins.push_back({path, KindOf(path)});
        }
    }
    return plugins;
}

EPluginKind CPluginFinder::KindOf(const std::string& path)
{
    return RouteOf(path) == PluginRoute::Component ? EPluginKind::Component : EPluginKind::Legacy;
}

std::vector<std::string> CPluginFinder::DefaultFolders()
{
    const char* home = std::getenv("HOME");
    std::vector<std::string> folders;
    for (const char* kind : {"zoq3", "zoq"}) {
        if (home != nullptr && *home != '\0') {
            folders.push_back(std::string(home) + "/." + kind);
        }
        folders.push_back(std::string("/usr/lib/") + kind);
        folders.push_back(std::string("/usr/local/lib/") + kind);
    }
    return folders;
}

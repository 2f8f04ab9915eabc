#include "scanner/contain/CNamespaceSetup.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

using EStep = SInitReport::EStep;

SInitReport Failed(EStep step)
{
    return SInitReport{step, errno};
}

bool WriteWhole(const char* path, const std::string& text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int error = errno;
    close(fd);
    errno = error;
    return written;
}

bool MakeFile(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
    }
    return fd >= 0 || errno == EEXIST;
}

bool IsFolder(const char* path)
{
    struct stat status {};
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool MountPrivate(const char* folder, std::uint64_t bytes)
{
    std::string data = "mode=1777";
    if (bytes != 0) {
        data += ",size=" + std::to_string(bytes);
    }
    return !IsFolder(folder) || mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()) == 0;
}

// Makes every folder of `path` that does not exist yet.
bool MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The folders the private ones cover.
constexpr const char* kCovered[] = {"/tmp", "/dev/shm", "/run/user"};

// A file or folder taken aside (a detached copy of its mount) before the
// private folders cover its place, to be put back on top of them.
struct SKept {
    std::string path;  // where it goes back, resolved
    int tree = -1;
    bool folder = true;
};

bool Below(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool TakeAside(const std::string& path, SKept* kept)
{
    struct stat status {};
    kept->path = path;
    kept->tree = open_tree(AT_FDCWD, path.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE);
    kept->folder = stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode);
    return kept->tree >= 0;
}

// A link on the way to a kept path, below a private folder: made again
// there, as it was, once the private folders cover its place.
struct SLink {
    std::string path;
    std::string target;
};

bool BelowCovered(const std::string& path)
{
    return std::any_of(std::begin(kCovered), std::end(kCovered),
                       [&](const char* covered) { return Below(path, covered); });
}

// The links below the private folders that `path` (absolute) passes
// through, the first of each step, following each to its target.
void CollectLinks(const std::string& path, int depth, std::vector<SLink>* links)
{
    for (size_t end = path.find('/', 1); depth < 40; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        struct stat status {};
        if (lstat(prefix.c_str(), &status) != 0) {
            return;
        }
        if (S_ISLNK(status.st_mode)) {
            char target[PATH_MAX];
            ssize_t size = readlink(prefix.c_str(), target, sizeof target - 1);
            if (size <= 0) {
                return;
            }
            std::string text(target, static_cast<size_t>(size));
            if (BelowCovered(prefix)) {
                links->push_back({prefix, text});
            }
            const std::string rest = end == std::string::npos ? std::string() : path.substr(end);
            const std::string absolute = text[0] == '/' ? text : prefix.substr(0, prefix.rfind('/') + 1) + text;
            CollectLinks(absolute + rest, depth + 1, links);
            return;
        }
        if (end == std::string::npos) {
            return;
        }
    }
}

// Makes the links again where the private folders hid them; one whose place
// a kept tree holds already is there.
bool MakeLinks(const std::vector<SLink>& links)
{
    for (const SLink& link : links) {
        struct stat status {};
        if (lstat(link.path.c_str(), &status) == 0) {
            continue;
        }
        if (!MakeFolders(link.path.substr(0, link.path.rfind('/'))) ||
            (symlink(link.target.c_str(), link.path.c_str()) != 0 && errno != EEXIST)) {
            return false;
        }
    }
    return true;
}

// Puts a tree taken aside back at its path, making the way to it where a
// private folder covers it.
bool PutBack(const SKept& kept)
{
    if (!MakeFolders(kept.path.substr(0, kept.path.rfind('/')))) {
        return false;
    }
    if (kept.folder ? mkdir(kept.path.c_str(), 0700) != 0 && errno != EEXIST : !MakeFile(kept.path)) {
        return false;
    }
    return move_mount(kept.tree, "", AT_FDCWD, kept.path.c_str(), MOVE_MOUNT_F_EMPTY_PATH) == 0;
}

// The empty /run/user stays writable until what was kept in view below it
// is back in place (SealRunUser).
bool CoverPrivateFolders(std::uint64_t privateBytes)
{
    return MountPrivate("/tmp", privateBytes) && MountPrivate("/dev/shm", privateBytes) &&
           (!IsFolder("/run/user") ||
            mount("tmpfs", "/run/user", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=755,size=4k") == 0);
}

// The private /run/user read-only, not what was put back on it (read-only
// already).
bool SealRunUser()
{
    mount_attr readOnly{};
    readOnly.attr_set = MOUNT_ATTR_RDONLY;
    return !IsFolder("/run/user") || mount_setattr(AT_FDCWD, "/run/user", 0, &readOnly, sizeof readOnly) == 0;
}

}  // namespace

SInitReport CNamespaceSetup::CreateScanNamespaces(bool user, bool net)
{
    std::string uid = std::to_string(geteuid());
    std::string gid = std::to_string(getegid());
    if (user) {
        if (unshare(CLONE_NEWUSER) != 0 || !WriteWhole("/proc/self/setgroups", "deny") ||
            !WriteWhole("/proc/self/uid_map", uid + " " + uid + " 1") ||
            !WriteWhole("/proc/self/gid_map", gid + " " + gid + " 1")) {
            return Failed(EStep::UserNamespace);
        }
    }
    if (net && unshare(CLONE_NEWNET) != 0) {
        return Failed(EStep::NetNamespace);
    }
    return SInitReport{};
}

SInitReport CNamespaceSetup::JoinScanNamespaces(int userFd, int netFd)
{
    SInitReport report;
    if (userFd >= 0 && setns(userFd, CLONE_NEWUSER) != 0) {
        report = Failed(EStep::UserNamespace);
    }
    if (report.step == EStep::Ready && netFd >= 0 && setns(netFd, CLONE_NEWNET) != 0) {
        report = Failed(EStep::NetNamespace);
    }
    for (int fd : {userFd, netFd}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    return report;
}

SInitReport CNamespaceSetup::EnterProbeNamespaces(bool mounts, bool ipc)
{
    int flags = CLONE_NEWPID | (mounts ? CLONE_NEWNS : 0) | (ipc ? CLONE_NEWIPC : 0);
    return unshare(flags) == 0 ? SInitReport{} : Failed(EStep::ProbeNamespaces);
}

SInitReport CNamespaceSetup::MakeFilesReadOnly(const std::string& scratch, std::uint64_t privateBytes,
                                               const std::vector<std::string>& visible)
{
    // Nothing done here may reach the scanner's own mount namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return Failed(EStep::ReadOnlyFiles);
    }
    // The scratch folder is taken aside while still writable, what the
    // program's command line names below the private folders once it is
    // read-only; all goes back on top of them, the outer first, the
    // scratch folder last.
    std::vector<SKept> kept(1);
    char resolved[PATH_MAX];
    bool done = realpath(scratch.c_str(), resolved) != nullptr && TakeAside(resolved, &kept[0]);
    mount_attr readOnly{};
    readOnly.attr_set = MOUNT_ATTR_RDONLY;
    done = done && mount_setattr(AT_FDCWD, "/", AT_RECURSIVE, &readOnly, sizeof readOnly) == 0;
    std::vector<SLink> links;
    for (const std::string& path : visible) {
        std::string hidden = done ? CNamespaceSetup::HiddenPath(path, kept[0].path) : std::string();
        if (!hidden.empty()) {
            kept.emplace_back();
            done = TakeAside(hidden, &kept.back());
            CollectLinks(path, 0, &links);
        }
    }
    std::sort(kept.begin() + 1, kept.end(),
              [](const SKept& a, const SKept& b) { return a.path.size() < b.path.size(); });
    std::rotate(kept.begin(), kept.begin() + 1, kept.end());
    done = done && CoverPrivateFolders(privateBytes);
    for (const SKept& tree : kept) {
        done = done && PutBack(tree);
    }
    done = done && MakeLinks(links) && SealRunUser();
    SInitReport report = done ? SInitReport{} : Failed(EStep::ReadOnlyFiles);
    for (const SKept& tree : kept) {
        if (tree.tree >= 0) {
            close(tree.tree);
        }
    }
    return report;
}

int CNamespaceSetup::MountOwnProc(bool onlyOwn)
{
    // hidepid=ptraceable: what may not be traced is not shown, to root of
    // the group the mount names too (hidepid=invisible would show root's
    // probes everything).
    const char* options = onlyOwn ? "hidepid=ptraceable" : nullptr;
    return mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, options) == 0 ? 0 : errno;
}

bool CNamespaceSetup::UnderPrivateFolder(const std::string& path)
{
    char resolved[PATH_MAX];
    if (path.empty() || realpath(path.c_str(), resolved) == nullptr) {
        return false;
    }
    return std::any_of(std::begin(kCovered), std::end(kCovered), [&](const char* covered) {
        return Below(resolved, covered) || std::string(resolved) == covered;
    });
}

std::vector<std::string> CNamespaceSetup::LibraryFolders(const char* searchPath)
{
    std::vector<std::string> folders;
    std::string entries = searchPath != nullptr ? searchPath : "";
    for (size_t start = 0; start < entries.size();) {
        size_t end = std::min(entries.find_first_of(":;", start), entries.size());
        char resolved[PATH_MAX];
        std::string entry = entries.substr(start, end - start);
        // An absolute entry stays as given, so that a link on its way is
        // kept in view too.
        if (!entry.empty() && realpath(entry.c_str(), resolved) != nullptr && IsFolder(resolved)) {
            folders.push_back(entry[0] == '/' ? entry : std::string(resolved));
        }
        start = end + 1;
    }
    return folders;
}

std::string CNamespaceSetup::HiddenPath(const std::string& path, const std::string& writable)
{
    char resolved[PATH_MAX];
    if (path.empty() || path[0] != '/' || realpath(path.c_str(), resolved) == nullptr) {
        return std::string();
    }
    return HiddenResolvedPath(resolved, writable);
}

std::string CNamespaceSetup::HiddenResolvedPath(const std::string& resolved, const std::string& writable)
{
    for (const char* covered : kCovered) {
        if (Below(resolved, covered) && !Below(resolved, writable) && resolved != writable) {
            return resolved;
        }
    }
    return std::string();
}

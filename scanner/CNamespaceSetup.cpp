/*
 * Moves the calling process into Linux namespaces and rearranges the mounts it sees there. One
 * pair of methods creates user and network namespaces or joins existing ones by descriptor; the
 * others split off the process, mount and IPC namespaces, make the file tree read-only and mount a
 * fresh /proc. MakeFilesReadOnly needs a mount namespace of its own, as EnterProbeNamespaces makes
 * with `mounts` set. Failures come back as the step with its errno, or from MountOwnProc as the
 * bare errno.
 */
#include "scanner/CNamespaceSetup.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

using EStep = SInitReport::EStep;

// Reads errno at the call, so nothing that may change it can come between the failing call and
// this one.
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
    // The id map files take their content in a single write, so a short write is not continued.
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int error = errno;
    close(fd);
    errno = error;
    return written;
}

bool IsFolder(const char* path)
{
    struct stat status {};
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool MountPrivate(const char* folder, std::uint64_t bytes)
{
    // 1048576 bytes give "mode=1777,size=1048576"; 0 leaves the size to the kernel's default. A
    // folder that does not exist counts as done.
    std::string data = "mode=1777";
    if (bytes != 0) {
        data += ",size=" + std::to_string(bytes);
    }
    return !IsFolder(folder) || mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()) == 0;
}

// The folders leading to `path` that a private /tmp or /dev/shm covered.
bool MakeFolders(const std::string& path)
{
    // For "/tmp/a/b" this makes "/tmp" and "/tmp/a", and the last call makes the full path.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

SInitReport CNamespaceSetup::CreateScanNamespaces(bool user, bool net)
{
    // Taken before unshare, since the ids read as unmapped in a new user namespace until the maps
    // are written.
    std::string uid = std::to_string(geteuid());
    std::string gid = std::to_string(getegid());
    if (user) {
        // Without privileges, the kernel accepts gid_map only after setgroups is denied. Uid 1000
        // gives "1000 1000 1": one id, mapped to itself.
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
    // The user namespace comes first, as joining it gives the capabilities that entering its
    // network namespace needs.
    if (userFd >= 0 && setns(userFd, CLONE_NEWUSER) != 0) {
        report = Failed(EStep::UserNamespace);
    }
    if (report.step == EStep::Ready && netFd >= 0 && setns(netFd, CLONE_NEWNET) != 0) {
        report = Failed(EStep::NetNamespace);
    }
    // Both descriptors are closed on success and failure alike, so the caller must not use them
    // again.
    for (int fd : {userFd, netFd}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    return report;
}

SInitReport CNamespaceSetup::EnterProbeNamespaces(bool mounts, bool ipc)
{
    // CLONE_NEWPID leaves the caller where it is: its next child becomes process 1 of the new
    // namespace.
    int flags = CLONE_NEWPID | (mounts ? CLONE_NEWNS : 0) | (ipc ? CLONE_NEWIPC : 0);
    return unshare(flags) == 0 ? SInitReport{} : Failed(EStep::ProbeNamespaces);
}

SInitReport CNamespaceSetup::MakeFilesReadOnly(const std::string& scratch, std::uint64_t privateBytes)
{
    // Nothing done here may reach the scanner's own mount namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return Failed(EStep::ReadOnlyFiles);
    }
    // The scratch folder, taken aside while still writable, goes back on
    // top of everything once the rest is read-only and covered.
    int scratchTree = open_tree(AT_FDCWD, scratch.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE);
    if (scratchTree < 0) {
        return Failed(EStep::ReadOnlyFiles);
    }
    mount_attr readOnly{};
    readOnly.attr_set = MOUNT_ATTR_RDONLY;
    // The order matters: the tmpfs mounts come after the read-only change and so stay writable,
    // and the scratch path is remade once they cover the old one.
    bool done =
        mount_setattr(AT_FDCWD, "/", AT_RECURSIVE, &readOnly, sizeof readOnly) == 0 &&
        MountPrivate("/tmp", privateBytes) && MountPrivate("/dev/shm", privateBytes) &&
        (!IsFolder("/run/user") ||
         mount("tmpfs", "/run/user", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, "mode=755,size=4k") == 0) &&
        MakeFolders(scratch) && move_mount(scratchTree, "", AT_FDCWD, scratch.c_str(), MOVE_MOUNT_F_EMPTY_PATH) == 0;
    // Stores errno before close can change it.
    SInitReport report = done ? SInitReport{} : Failed(EStep::ReadOnlyFiles);
    close(scratchTree);
    return report;
}

int CNamespaceSetup::MountOwnProc()
{
    // A new proc mount shows the PID namespace of the process that mounts it, so this belongs in a
    // process already inside.
    return mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0 ? 0 : errno;
}

/*
 * Keeps a small tree of control group folders, one for the scan and one below it for each probe,
 * and sets the limits by writing the kernel's control files. Open picks the hierarchy, unified
 * before v1, and fills the folder names that MakeProbe and GiveBack later read without a lock, so
 * it must have returned before they start. Between probes a group goes round through `kept`, under
 * keptLock: GiveBack adds an emptied one and MakeProbe takes it out again, making folders only
 * when it gets none fit for use. Close empties that list before it removes the scan's own folders,
 * because the kernel refuses to remove a group that still has groups below it.
 */
#include "scanner/contain/CScanGroup.h"

#include <dirent.h>
#include <linux/magic.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "scanner/contain/CGroupFiles.h"

namespace {

using EHierarchy = CProbeGroup::EHierarchy;

constexpr const char* kScanPrefix = "zoqiscan-";
constexpr const char* kProbePrefix = "probe-";

// Where the system mounts the control group file systems.
constexpr const char* kUnifiedMounts[] = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
constexpr const char* kMemoryMount = "/sys/fs/cgroup/memory";
constexpr const char* kPidsMount = "/sys/fs/cgroup/pids";

bool Mounted(const std::string& folder, long magic)
{
    // statfs answers for whatever file system holds the folder, so a plain folder succeeds too;
    // the magic number is what shows that a hierarchy is mounted there.
    struct statfs about {};
    return statfs(folder.c_str(), &about) == 0 && static_cast<long>(about.f_type) == magic;
}

// The scanner's own group in each hierarchy, as /proc/self/cgroup says:
// "" for the unified one, else each v1 controller's name.
std::map<std::string, std::string> OwnGroups()
{
    std::map<std::string, std::string> groups;
    std::istringstream lines(CGroupFiles::Read("/proc/self/cgroup").value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
        // A line reads id:controllers:path, and only the first two colons split it, so a path may
        // hold colons itself. "4:cpu,cpuacct:/a" files /a under both cpu and cpuacct.
        size_t first = line.find(':');
        size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        std::string path = line.substr(second + 1);
        std::istringstream controllers(line.substr(first + 1, second - first - 1));
        std::string controller;
        // The unified line, such as "0::/a", has an empty controller list, from which the loop
        // below gets no name, so its path is stored here.
        if (line.compare(first + 1, second - first - 1, "") == 0) {
            groups[""] = path;
        }
        while (std::getline(controllers, controller, ',')) {
            groups[controller] = path;
        }
    }
    return groups;
}

std::string Join(const std::string& mount, const std::string& path)
{
    return path == "/" || path.empty() ? mount : mount + path;
}

bool HasWord(const std::string& text, const std::string& word)
{
    std::istringstream words(text);
    std::string each;
    while (words >> each) {
        if (each == word) {
            return true;
        }
    }
    return false;
}

std::string UnifiedMount()
{
    for (const char* mount : kUnifiedMounts) {
        if (Mounted(mount, CGROUP2_SUPER_MAGIC)) {
            return mount;
        }
    }
    return std::string();
}

// The scanner that made `name` (zoqiscan-PID-N), or 0.
pid_t MakerOf(const std::string& name)
{
    if (name.rfind(kScanPrefix, 0) != 0) {
        return 0;
    }
    // strtol stops at the second dash, so "zoqiscan-812-3" gives 812; a name without digits there
    // gives 0.
    return static_cast<pid_t>(std::strtol(name.c_str() + strlen(kScanPrefix), nullptr, 10));
}

std::vector<std::string> Entries(const std::string& folder, const char* prefix)
{
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    while (dirent* entry = listing != nullptr ? readdir(listing) : nullptr) {
        if (entry->d_type == DT_DIR && std::string(entry->d_name).rfind(prefix, 0) == 0) {
            names.push_back(entry->d_name);
        }
    }
    if (listing != nullptr) {
        closedir(listing);
    }
    return names;
}

void RemoveScanFolder(const std::string& folder, EHierarchy hierarchy)
{
    // The probes' groups go first, as a group with children cannot be removed.
    for (const std::string& probe : Entries(folder, kProbePrefix)) {
        CProbeGroup::RemoveFolder(folder + "/" + probe, hierarchy);
    }
    CProbeGroup::RemoveFolder(folder, hierarchy);
}

// Removes the groups of scans that ended without removing them: those whose
// scanner is gone (or bore the scanner's own pid before).
void RemoveLeftovers(const std::string& parent, EHierarchy hierarchy)
{
    for (const std::string& name : Entries(parent, kScanPrefix)) {
        pid_t maker = MakerOf(name);
        // Signal 0 only asks whether the process exists. A failure with EPERM means it lives under
        // another user, so only ESRCH counts as gone. Numbers below 1 are kept from kill, which
        // would take them for process groups.
        if (maker > 0 && (maker == getpid() || (kill(maker, 0) != 0 && errno == ESRCH))) {
            RemoveScanFolder(parent + "/" + name, hierarchy);
        }
    }
}

std::atomic<unsigned> gScanGroups{0};

}  // namespace

CScanGroup::~CScanGroup()
{
    Close();
}

bool CScanGroup::Open(std::uint64_t memoryLimitBytes, std::string* why)
{
    Close();
    limitBytes = memoryLimitBytes;
    // Each attempt reports into its own string, so `why` is written only when both have failed,
    // and then gives both reasons.
    std::string unified;
    if (OpenUnified(&unified)) {
        return true;
    }
    std::string separate;
    if (OpenSeparate(&separate)) {
        return true;
    }
    *why = unified + "; " + separate;
    return false;
}

bool CScanGroup::OpenUnified(std::string* why)
{
    std::string mount = UnifiedMount();
    auto own = OwnGroups();
    if (mount.empty() || own.count("") == 0) {
        *why = "no unified control group hierarchy";
        return false;
    }
    // Where v1 has the memory controller, the unified root does not list it; Open then goes on to
    // OpenSeparate.
    if (!HasWord(CGroupFiles::Read(mount + "/cgroup.controllers").value_or(""), "memory")) {
        *why = "the unified hierarchy has no memory controller";
        return false;
    }
    *why = "no group above the scanner's own hands the memory controller down to groups it may make";
    // Climbs one group a turn: "/a/b", then "/a", then "/". The last slash of "/a" is at 0, and
    // max raises that to 1 so that the root keeps its slash instead of becoming empty.
    for (std::string path = own[""];; path = path.substr(0, std::max<size_t>(path.rfind('/'), 1))) {
        std::string parent = Join(mount, path);
        // A new group gets memory files only if its parent's cgroup.subtree_control names memory.
        // Moving a process also needs write access to cgroup.procs in the nearest group above both
        // its old and new place, which is this parent.
        if (HasWord(CGroupFiles::Read(parent + "/cgroup.subtree_control").value_or(""), "memory") &&
            access((parent + "/cgroup.procs").c_str(), W_OK) == 0) {
            hierarchy = EHierarchy::Unified;
            RemoveLeftovers(parent, hierarchy);
            std::string folder;
            std::string ignored;
            // The scan's folder must hand memory down in its turn, or the probes' groups would
            // have no memory.max. Failing that, the folder is removed and the climb goes on;
            // failing to hand down pids only leaves unifiedPids false, and SetLimits then skips
            // pids.max.
            if (MakeScanFolder(parent, &folder, why) &&
                CGroupFiles::Write(folder + "/cgroup.subtree_control", "+memory", why)) {
                unifiedPids = CGroupFiles::Write(folder + "/cgroup.subtree_control", "+pids", &ignored);
                memoryFolder = folder;
                return true;
            }
            if (!folder.empty()) {
                RemoveScanFolder(folder, hierarchy);
            }
        }
        if (path == "/" || path.empty()) {
            return false;
        }
    }
}

bool CScanGroup::OpenSeparate(std::string* why)
{
    auto own = OwnGroups();
    if (!Mounted(kMemoryMount, CGROUP_SUPER_MAGIC) || own.count("memory") == 0) {
        *why = "no v1 memory controller";
        return false;
    }
    hierarchy = EHierarchy::Separate;
    std::string parent = Join(kMemoryMount, own["memory"]);
    RemoveLeftovers(parent, hierarchy);
    std::string folder;
    if (!MakeScanFolder(parent, &folder, why)) {
        return false;
    }
    memoryFolder = folder;
    std::string ignored;
    if (Mounted(kPidsMount, CGROUP_SUPER_MAGIC) && own.count("pids") > 0) {
        std::string pidsParent = Join(kPidsMount, own["pids"]);
        RemoveLeftovers(pidsParent, hierarchy);
        // A failure here leaves pidsFolder empty, which MakeNew and SetLimits take as no process
        // limit; the memory limit alone is enough for Open to succeed.
        MakeScanFolder(pidsParent, &pidsFolder, &ignored);
    }
    return true;
}

bool CScanGroup::MakeScanFolder(const std::string& parent, std::string* folder, std::string* why)
{
    // The pid lets a later scan tell whose folder it is (MakerOf), and the process-wide counter
    // keeps a reopened scan from meeting a name it used before.
    std::string path = parent + "/" + kScanPrefix + std::to_string(getpid()) + "-" + std::to_string(gScanGroups++);
    if (mkdir(path.c_str(), 0755) != 0) {
        *why = "cannot make " + path + ": " + strerror(errno);
        folder->clear();
        return false;
    }
    *folder = path;
    return true;
}

void CScanGroup::Close()
{
    {
        std::lock_guard<std::mutex> hold(keptLock);
        kept.clear();  // each removes itself
    }
    // Takes along any probe folder still there that was not in `kept`. Clearing the names makes
    // Holds answer false and a second Close, such as the destructor's, do nothing.
    for (std::string* folder : {&memoryFolder, &pidsFolder}) {
        if (!folder->empty()) {
            RemoveScanFolder(*folder, hierarchy);
            folder->clear();
        }
    }
    unifiedPids = false;
}

CProbeGroup CScanGroup::MakeProbe(std::string* error) const
{
    CProbeGroup group = TakeKept();
    return group.Holds() ? std::move(group) : MakeNew(error);
}

// A kept group that is fit for the next probe, or none; one unfit is removed.
CProbeGroup CScanGroup::TakeKept() const
{
    CProbeGroup group;
    {
        std::lock_guard<std::mutex> hold(keptLock);
        if (kept.empty()) {
            return group;
        }
        group = std::move(kept.back());
        kept.pop_back();
    }
    // Runs with the lock released, so that a slow renewal holds up no other probe thread.
    if (!group.Renew(limitBytes)) {
        group.Remove();
    }
    return group;
}

void CScanGroup::GiveBack(CProbeGroup&& group) const
{
    CProbeGroup taken = std::move(group);
    if (!Holds() || !taken.Clear()) {
        return;  // `taken` removes its folders, or leaves them to Close
    }
    std::lock_guard<std::mutex> hold(keptLock);
    kept.push_back(std::move(taken));
}

CProbeGroup CScanGroup::MakeNew(std::string* error) const
{
    // The atomic counter gives threads that call at once different names; the same name serves in
    // both v1 hierarchies.
    std::string name = std::string("/") + kProbePrefix + std::to_string(next++);
    std::string memory = memoryFolder + name;
    std::string pids = pidsFolder.empty() ? std::string() : pidsFolder + name;
    if (!Holds() || mkdir(memory.c_str(), 0755) != 0) {
        *error = !Holds() ? "the scan has no control group" : "cannot make " + memory + ": " + strerror(errno);
        return CProbeGroup();
    }
    if (!pids.empty() && mkdir(pids.c_str(), 0755) != 0) {
        *error = "cannot make " + pids + ": " + strerror(errno);
        // No CProbeGroup owns the memory folder yet, so it is removed by hand.
        rmdir(memory.c_str());
        return CProbeGroup();
    }
    CProbeGroup group(hierarchy, memory, pids);
    // The limits are set before the group is handed out, so no probe enters it unbounded.
    if (!SetLimits(memory, pids, error) || !group.OpenEntries(error)) {
        return CProbeGroup();  // `group` removes its folders
    }
    return group;
}

bool CScanGroup::SetLimits(const std::string& memory, const std::string& pids, std::string* error) const
{
    std::string bytes = std::to_string(limitBytes);
    std::string processes = std::to_string(kProbeProcesses);
    std::string ignored;
    if (hierarchy == EHierarchy::Unified) {
        // Swap and the whole probe's end are asked where the kernel has them.
        CGroupFiles::Write(memory + "/memory.swap.max", "0", &ignored);
        CGroupFiles::Write(memory + "/memory.oom.group", "1", &ignored);
        return CGroupFiles::Write(memory + "/memory.max", bytes, error) &&
               (!unifiedPids || CGroupFiles::Write(memory + "/pids.max", processes, error));
    }
    // The limit with swap may only be set once the one without is, and
    // never below it.
    if (!CGroupFiles::Write(memory + "/memory.limit_in_bytes", bytes, error)) {
        return false;
    }
    // This limit counts memory and swap together, so making it equal to the memory limit leaves no
    // extra room for swap. The file is missing where the kernel does not account swap, hence the
    // ignored result.
    CGroupFiles::Write(memory + "/memory.memsw.limit_in_bytes", bytes, &ignored);
    return pids.empty() || CGroupFiles::Write(pids + "/pids.max", processes, error);
}

std::uint64_t CScanGroup::OwnMemoryLimitBytes()
{
    auto own = OwnGroups();
    std::string mount = UnifiedMount();
    std::string file = "/memory.max";
    std::string path = own.count("") > 0 ? own[""] : std::string();
    // A mounted v1 memory controller takes precedence, since a controller is active in one
    // hierarchy at a time and the limits are then found there.
    if (Mounted(kMemoryMount, CGROUP_SUPER_MAGIC) && own.count("memory") > 0) {
        mount = kMemoryMount;
        file = "/memory.limit_in_bytes";
        path = own["memory"];
    }
    // An empty path must not reach the loop below, as it would never become "/" and end it.
    if (mount.empty() || path.empty()) {
        return 0;
    }
    std::uint64_t lowest = 0;
    for (;; path = path.substr(0, std::max<size_t>(path.rfind('/'), 1))) {
        std::uint64_t limit = CGroupFiles::Limit(CGroupFiles::Read(Join(mount, path) + file));
        // Every group above binds as well, so the smallest limit counts: 4 GiB on the scanner's
        // group and 2 GiB on its parent give 2 GiB. A limit of 0 stands for none and is passed
        // over.
        if (limit > 0 && (lowest == 0 || limit < lowest)) {
            lowest = limit;
        }
        if (path == "/") {
            return lowest;
        }
    }
}

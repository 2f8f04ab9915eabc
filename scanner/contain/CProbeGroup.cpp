/*
 * Runs the life of one control group through its files: it opens the entry descriptors, reads the
 * limit counts, empties the group for reuse and removes its folders. A non-empty first folder is
 * what marks an object as holding a group, and moving, removing and destruction all rest on that.
 * For reuse, Clear must succeed before Renew, which takes the current counts as the baseline that
 * ReachedLimit compares with. Waiting is by polling, so Clear and Remove can block the calling
 * thread.
 */
#include "scanner/contain/CProbeGroup.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include "scanner/contain/CGroupFiles.h"

namespace {

// Where the entry descriptors are kept: above those the child start places.
constexpr int kHighFd = 10;
// How long Remove and Clear wait for the processes they ended to leave the group.
constexpr int kRemoveTries = 400;
// 400 tries of 5 ms make about 2 s for each folder, so up to 4 s where there are two.
constexpr auto kRemovePause = std::chrono::milliseconds(5);

// Ends every process in the group: at once where the kernel has
// cgroup.kill, else one by one as cgroup.procs lists them.
void EndProcesses(const std::string& folder, CProbeGroup::EHierarchy hierarchy)
{
    std::string ignored;
    if (hierarchy == CProbeGroup::EHierarchy::Unified && CGroupFiles::Write(folder + "/cgroup.kill", "1", &ignored)) {
        return;
    }
    std::string procs = CGroupFiles::Read(folder + "/cgroup.procs").value_or("");
    for (const char* at = procs.c_str(); *at != '\0';) {
        char* end = nullptr;
        // strtol skips the newline before each number; after the last one it finds no digits and
        // leaves end at at, which ends the loop.
        long pid = std::strtol(at, &end, 10);
        if (end == at) {
            break;
        }
        // kill with 0 would signal the scanner's own process group, and a negative number another
        // whole group.
        if (pid > 0) {
            kill(static_cast<pid_t>(pid), SIGKILL);
        }
        at = end;
    }
}

// Whether cgroup.procs of `folder` lists any process.
bool HasProcesses(const std::string& folder)
{
    // A file that cannot be read counts as an empty group.
    std::string procs = CGroupFiles::Read(folder + "/cgroup.procs").value_or("");
    return procs.find_first_of("0123456789") != std::string::npos;
}

}  // namespace

CProbeGroup::CProbeGroup(EHierarchy hierarchy, const std::string& memoryFolder, const std::string& pidsFolder)
    : hierarchy(hierarchy), folders{memoryFolder, pidsFolder}
{}

CProbeGroup::~CProbeGroup()
{
    Remove();
}

CProbeGroup::CProbeGroup(CProbeGroup&& other) noexcept
{
    *this = std::move(other);
}

CProbeGroup& CProbeGroup::operator=(CProbeGroup&& other) noexcept
{
    if (this != &other) {
        Remove();
        hierarchy = other.hierarchy;
        for (int i = 0; i < 2; ++i) {
            folders[i] = std::move(other.folders[i]);
            // A moved-from string may keep its text; cleared, it keeps the other object's
            // destructor from removing the group handed over here.
            other.folders[i].clear();
            entries[i] = std::exchange(other.entries[i], -1);
        }
        baseline = std::exchange(other.baseline, SEvents());
    }
    return *this;
}

bool CProbeGroup::OpenEntries(std::string* error)
{
    CloseEntries();
    for (int i = 0; i < 2; ++i) {
        if (folders[i].empty()) {
            continue;
        }
        std::string path = folders[i] + "/cgroup.procs";
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        entries[i] = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, kHighFd) : -1;
        // Saved before close, which may overwrite errno.
        int cause = errno;
        if (fd >= 0) {
            close(fd);
        }
        if (entries[i] < 0) {
            *error = "cannot open " + path + ": " + strerror(cause);
            CloseEntries();
            return false;
        }
    }
    return true;
}

bool CProbeGroup::ReachedLimit() const
{
    if (!Holds()) {
        return false;
    }
    SEvents now = ReadEvents();
    for (int i = 0; i < 3; ++i) {
        if (now.counts[i] > baseline.counts[i]) {
            return true;
        }
    }
    // This is a present state and not a count, so it has no baseline.
    return now.underOom;
}

CProbeGroup::SEvents CProbeGroup::ReadEvents() const
{
    SEvents events;
    if (hierarchy == EHierarchy::Unified) {
        std::string text = CGroupFiles::Read(folders[0] + "/memory.events").value_or("");
        events.counts[0] = CGroupFiles::Field(text, "max");
        events.counts[1] = CGroupFiles::Field(text, "oom");
        events.counts[2] = CGroupFiles::Field(text, "oom_kill");
        return events;
    }
    std::string failures = CGroupFiles::Read(folders[0] + "/memory.failcnt").value_or("0");
    std::string control = CGroupFiles::Read(folders[0] + "/memory.oom_control").value_or("");
    events.counts[0] = std::strtoull(failures.c_str(), nullptr, 10);
    // v1 fills only two of the three counts; the third stays 0 in the baseline too, so it never
    // reports a limit.
    events.counts[1] = CGroupFiles::Field(control, "oom_kill");
    events.underOom = CGroupFiles::Field(control, "under_oom") > 0;
    return events;
}

bool CProbeGroup::Clear()
{
    for (const std::string& folder : folders) {
        for (int tries = 0; !folder.empty() && HasProcesses(folder); ++tries) {
            if (tries == kRemoveTries) {
                return false;
            }
            // Signals again at every 20th try, about each 100 ms, to catch processes forked while
            // the list was being read.
            if (tries % 20 == 0) {
                EndProcesses(folder, hierarchy);
            }
            std::this_thread::sleep_for(kRemovePause);
        }
    }
    return Holds();
}

bool CProbeGroup::Renew(std::uint64_t limitBytes)
{
    if (!Holds()) {
        return false;
    }
    const char* usage = hierarchy == EHierarchy::Unified ? "/memory.current" : "/memory.usage_in_bytes";
    std::optional<std::string> charged = CGroupFiles::Read(folders[0] + usage);
    // With a limit of 1024 MiB, 64 MiB still charged is refused. A limit below 16 bytes divides to
    // 0 and refuses every group.
    if (!charged || std::strtoull(charged->c_str(), nullptr, 10) >= limitBytes / 16) {
        return false;
    }
    baseline = ReadEvents();
    return true;
}

void CProbeGroup::Remove()
{
    CloseEntries();
    for (std::string& folder : folders) {
        if (!folder.empty()) {
            RemoveFolder(folder, hierarchy);
            // Forgotten even if the removal failed, so a second Remove does nothing.
            folder.clear();
        }
    }
}

bool CProbeGroup::RemoveFolder(const std::string& folder, EHierarchy hierarchy)
{
    for (int tries = 0; tries < kRemoveTries; ++tries) {
        // Tried before any signal, so an empty group goes at once; a folder already gone counts as
        // removed.
        if (rmdir(folder.c_str()) == 0 || errno == ENOENT) {
            return true;
        }
        if (errno != EBUSY) {
            return false;
        }
        // A probe's last processes may take a moment to end after it
        // (those of a PID namespace of its own), or may be left over.
        if (tries % 20 == 0) {
            EndProcesses(folder, hierarchy);
        }
        std::this_thread::sleep_for(kRemovePause);
    }
    return false;
}

void CProbeGroup::CloseEntries()
{
    for (int& fd : entries) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}

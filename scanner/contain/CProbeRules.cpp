/*
 * Turns path descriptors that are opened once into Landlock rulesets. Open gathers the root, the
 * writable folders and the devices; Build finds or makes the ruleset of one scratch folder from
 * them, and Close gives everything back. The mutex guards only the list of kept rulesets, so Open
 * and Close must not run while a thread is in Build. Open reports failure as a positive errno,
 * Build and Make as a negative one.
 */
#include "scanner/contain/CProbeRules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "scanner/contain/CLandlock.h"

namespace {

int OpenPath(const std::string& path)
{
    return open(path.c_str(), O_PATH | O_CLOEXEC);
}

}  // namespace

int CProbeRules::Open(int abi, int parts, const std::vector<std::string>& writablePaths)
{
    Close();
    this->abi = abi;
    this->parts = parts;
    if ((root = OpenPath("/")) < 0) {
        return errno;
    }
    for (const std::string& path : writablePaths) {
        int fd = OpenPath(path);
        if (fd < 0) {
            // Saved first, as the close calls in Close may overwrite errno.
            int error = errno;
            Close();
            return error;
        }
        writable.push_back(fd);
    }
    for (const std::string& sink : CLandlock::Sinks()) {
        // A sink that cannot be opened is left out and does not fail Open, unlike a writable
        // folder.
        if (int fd = OpenPath(sink); fd >= 0) {
            devices.push_back(fd);
        }
    }
    return 0;
}

void CProbeRules::Close()
{
    for (const SKept& ruleset : kept) {
        close(ruleset.ruleset);
    }
    kept.clear();
    for (std::vector<int>* fds : {&writable, &devices}) {
        for (int fd : *fds) {
            close(fd);
        }
        fds->clear();
    }
    if (root >= 0) {
        close(root);
        root = -1;
    }
}

int CProbeRules::Build(const std::string& scratch) const
{
    int scratchFd = OpenPath(scratch);
    struct stat status;
    if (scratchFd < 0 || fstat(scratchFd, &status) != 0) {
        int error = errno;
        if (scratchFd >= 0) {
            close(scratchFd);
        }
        return -error;
    }
    // Held through Make too, so two threads asking for the same folder cannot both build its
    // ruleset.
    std::lock_guard<std::mutex> hold(keptLock);
    auto found = std::find_if(kept.rbegin(), kept.rend(), [&](const SKept& ruleset) {
        return ruleset.scratch == scratch && ruleset.device == status.st_dev && ruleset.inode == status.st_ino;
    });
    int ruleset = found != kept.rend() ? found->ruleset : Make(scratchFd);
    close(scratchFd);
    if (found == kept.rend() && ruleset >= 0) {
        kept.push_back(SKept{scratch, status.st_dev, status.st_ino, ruleset});
    }
    return ruleset;
}

// A new ruleset writable beneath the folder `scratchFd` is open on.
int CProbeRules::Make(int scratchFd) const
{
    int ruleset = CLandlock::Ruleset(abi, parts);
    if (ruleset < 0) {
        return ruleset;
    }
    int error = CLandlock::AllowBeneath(ruleset, abi, scratchFd, true);
    // The first failure sticks and skips the later calls: EINVAL here passes through both loops
    // and comes back as -EINVAL.
    error = error != 0 ? error : CLandlock::AllowBeneath(ruleset, abi, root, false);
    for (int fd : writable) {
        error = error != 0 ? error : CLandlock::AllowBeneath(ruleset, abi, fd, true);
    }
    for (int fd : devices) {
        error = error != 0 ? error : CLandlock::AllowDevice(ruleset, abi, fd);
    }
    if (error != 0) {
        close(ruleset);
        return -error;
    }
    return ruleset;
}

// The Landlock rulesets the scanner builds for the probes it starts itself
// (CDirectStart), one per probe: reading and running everywhere, writing
// only beneath the probe's own scratch folder, the folders every probe of
// the scan may write (the scan's private /tmp and /dev/shm) and the null
// device and its kin; with the network and scope parts the scan asks for.
// The folders are opened once per scan, and a ruleset is kept for each
// scratch folder (each worker's probes take turns in one): a probe's
// ruleset costs a stat of its folder. Opened by CProbeLauncher::Prepare;
// Build is called by the probe threads, several at once ([probe threads]).
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

class CProbeRules {
public:
    CProbeRules() = default;
    ~CProbeRules() { Close(); }
    CProbeRules(const CProbeRules&) = delete;
    CProbeRules& operator=(const CProbeRules&) = delete;

    // Opens what every ruleset allows: `writable` (paths, which may lead
    // into another mount namespace through /proc/PID/root) and the devices.
    // Answers 0 or the errno of the path that could not be opened.
    int Open(int abi, int parts, const std::vector<std::string>& writable);
    void Close();

    // The ruleset for the probe whose scratch folder is `scratch`: answers
    // its descriptor (close on exec, kept until Close), or -errno. A folder
    // made anew under the same path gets a new ruleset, as Landlock's rules
    // name the folder itself, not its path.
    int Build(const std::string& scratch) const;

private:
    struct SKept {
        std::string scratch;
        dev_t device;
        ino_t inode;
        int ruleset;
    };

    int Make(int scratchFd) const;

    int abi = 0;
    int parts = 0;
    int root = -1;
    std::vector<int> writable;
    std::vector<int> devices;
    mutable std::mutex keptLock;
    mutable std::vector<SKept> kept;  // every ruleset built, the latest of a folder last
};

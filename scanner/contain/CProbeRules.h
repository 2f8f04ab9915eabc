// The Landlock rulesets the scanner builds for the probes it starts itself
// (CDirectStart), one per probe: reading and running everywhere, writing
// only beneath the probe's own scratch folder, the folders every probe of
// the scan may write (the scan's private /tmp and /dev/shm) and the null
// device and its kin; with the network and scope parts the scan asks for.
// The folders are opened once per scan, so a probe's ruleset costs a few
// system calls. Opened by CProbeLauncher::Prepare; Build is called by the
// probe threads, several at once ([probe threads]).
#pragma once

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

    // A new ruleset for the probe whose scratch folder is `scratch`:
    // answers its descriptor (close on exec), or -errno.
    int Build(const std::string& scratch) const;

private:
    int abi = 0;
    int parts = 0;
    int root = -1;
    std::vector<int> writable;
    std::vector<int> devices;
};

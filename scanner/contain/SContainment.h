// What held for a scan's probes, as CProbeLauncher::Prepare found it and as
// the scan document reports it.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SContainment {
    enum class EProcesses {
        Namespace,  // each probe in a PID namespace of its own under a helper of ours
        Subreaper,  // each probe under a child subreaper of ours
        None        // each probe in a process group of its own, nothing more
    };
    enum class ENetwork {
        Shared,  // the scanner's network
        None     // one network namespace for the scan with only a loopback that is down
    };
    enum class EMemory {
        None,    // no memory limit
        Group,   // a control group per probe: the probe and all it starts together, shared memory included
        Process  // each process's data limit (RLIMIT_DATA), shared memory not included
    };
    enum class EFiles {
        Open,     // the file system as the scanner's user sees it
        ReadOnly  // nothing writable but the probe's scratch folder and the private /tmp and /dev/shm
                  // (the scan's, shared by its probes, or the probe's own; see CProbeLauncher)
    };
    enum class ESyscalls {
        Open,     // every system call as the kernel gives it
        Filtered  // no unix socket and no keyring (CSyscallFilter)
    };

    EProcesses processes = EProcesses::Subreaper;
    ENetwork network = ENetwork::Shared;
    EFiles files = EFiles::Open;
    EMemory memory = EMemory::None;
    ESyscalls syscalls = ESyscalls::Open;
    // The Landlock ABI of the domain every probe runs in (in every mode but
    // none; what it covers depends on the mode and isolation, see
    // CLandlock), or none when the probes run without one.
    std::optional<int> landlockAbi;
    // What was asked for and could not be had, one sentence each, for the
    // scanner's warnings; empty when everything asked for held.
    std::vector<std::string> shortfalls;

    // The names the scan document uses.
    static const char* Name(EProcesses processes)
    {
        return processes == EProcesses::Namespace   ? "namespace"
               : processes == EProcesses::Subreaper ? "subreaper"
                                                    : "none";
    }
    static const char* Name(ENetwork network) { return network == ENetwork::None ? "none" : "shared"; }
    // Null for no limit.
    static const char* Name(EMemory memory)
    {
        return memory == EMemory::Group ? "cgroup" : memory == EMemory::Process ? "process" : nullptr;
    }
    static const char* Name(EFiles files) { return files == EFiles::ReadOnly ? "read-only" : "open"; }
    static const char* Name(ESyscalls syscalls) { return syscalls == ESyscalls::Filtered ? "filtered" : "open"; }
};

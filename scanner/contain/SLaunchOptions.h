// How the scan's probes are to be started and held, chosen once per scan and
// handed to CProbeLauncher::Prepare.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SLaunchOptions {
    // How the processes a probe starts are held together and ended with it.
    enum class EContainment {
        Auto,       // the probe's own PID namespace where the system allows it, else a subreaper
        Namespace,  // the probe's own PID namespace, or an error
        Subreaper,  // a child subreaper per probe that ends every descendant
        None        // no containment: the probe leads a process group of its own, which is ended
                    // with it; what leaves the group outlives it (for measuring, and for systems
                    // that give neither of the others)
    };

    // Large enough for the info file of the largest plug-in the scanner
    // reports whole; set it a little above the largest info file the reader
    // takes, so that the reader, not the probe's death, tells that a file
    // was too large.
    static constexpr std::uint64_t kDefaultFileSizeLimitBytes = 1ULL << 30;

    EContainment containment = EContainment::Auto;
    // The most memory each probe may have, in MiB; 0 for no limit.
    // CProbeLauncher::DefaultMemoryLimitMiB gives the scanner's default.
    // Where the system gives control groups (CScanGroup), the probe's group
    // holds it: the probe and everything it starts together, shared memory
    // included; the kernel ends a probe over it. Elsewhere it is each
    // process's data limit (RLIMIT_DATA), which counts private writable
    // memory (the heap, anonymous mappings, thread stacks), not shared
    // mappings nor files in memory file systems; a probe over it sees its
    // allocations fail and ends as the plug-in then does. The private /tmp
    // and /dev/shm of isolation are bounded to it each.
    std::uint64_t memoryLimitMiB = 0;
    // The largest file a probe may write (RLIMIT_FSIZE), in bytes; 0 for no
    // limit. A probe that writes beyond it dies of SIGXFSZ (no core file),
    // its file cut at the limit.
    std::uint64_t fileSizeLimitBytes = kDefaultFileSizeLimitBytes;
    // Probes without network, with a read-only file system except their own
    // scratch folder, their own /tmp, /dev/shm, HOME and TMPDIR, and their
    // own IPC namespace, with Landlock on top where the kernel has it, and
    // under a system call filter: no unix socket, no keyring (CSyscallFilter).
    bool isolate = false;
    // With `isolate`: a layer of it that cannot be had is an error, not a warning.
    bool requireIsolation = false;
    // Where Prepare makes the scratch folder of its trial probe; empty for the
    // system's temporary folder. With isolation, the folder of the probes'
    // scratch folders: the scan's prepared mount namespace keeps it
    // writable, and a probe whose scratch folder lies elsewhere (or with no
    // such folder, every isolated probe) gets a mount namespace of its own,
    // which costs more.
    std::filesystem::path scratchBase;
    // With isolation, the files and folders that the probes must still see
    // where their private /tmp, /dev/shm or /run/user would cover them: the
    // scanned folders and the probe program (the folders of the probes'
    // LD_LIBRARY_PATH stay in view without being named here). A probe whose
    // command line names another such path gets a mount namespace of its own.
    std::vector<std::string> visible;
    // The probes' init program (zoqiinit); empty for the one beside the
    // running program.
    std::filesystem::path initProgram;
};

// What a start of the scanner's (CDirectStart, CCloneSpawn) hands the
// program it runs: its command, its standard streams and result files, its
// limits and the control groups it enters. Filled by CProbeLauncher (or a
// benchmark) on the thread that starts the probe, and only read, by system
// calls alone, in the child that the start makes.
#pragma once

#include <cstdint>

struct SProgramCall {
    const char* path = nullptr;   // the program, an absolute path
    char* const* argv = nullptr;  // its arguments, argv[0] first
    char* const* envp = nullptr;  // its environment
    int nullFd = -1;              // becomes 0, and 1 and 2 where no output is given
    int outputFd = -1;            // becomes 1 where not -1
    int errorFd = -1;             // becomes 2 where not -1
    // The probe's files (SProbeStreams::files), which become 6 and 7 where
    // not -1; each above 7.
    int files[2] = {-1, -1};
    std::uint64_t dataLimitBytes = 0;  // RLIMIT_DATA, or 0 to leave it
    std::uint64_t fileLimitBytes = 0;  // RLIMIT_FSIZE, or 0 to leave it
    int groupFds[2] = {-1, -1};        // the control groups it enters first (CProbeGroup::EntryFds)
    // A trial: every step as for the program, which then ends with 0
    // instead of running the program.
    bool trial = false;
};

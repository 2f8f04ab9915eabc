// Starts a program as a child at a cost that does not grow with the caller:
// clone with CLONE_VM and CLONE_VFORK, so that nothing of the caller's memory
// is copied, into a short start-up path on a stack of its own that makes
// only system calls (no allocation, no lock) until exec. The calling thread
// waits, in clone, until the child has run exec or ended.
//
// The child starts in a session of its own (no controlling terminal, out of
// the terminal's signals), with its parent-death signal set, no core files
// (RLIMIT_CORE 0), every signal blocked (the program unblocks what it wants:
// no handler of the caller can run in the child, and none is inherited),
// descriptor 0 on `nullFd`, 1 and 2 on the given output descriptors (or
// `nullFd`), the given descriptors at 3, 4 and 5, the given files at 6 and
// 7 (SProbeStreams::files), and every other descriptor closed on exec. A program that is started without
// the probes' init may ask for what the init would give it: every signal at
// its default and none blocked, and its limits.
// Threads: [any thread] Spawn, several at once; the thread that starts a child waits for it.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "scanner/contain/SProgramCall.h"

class CCloneSpawn {
public:
    struct SRequest {
        SProgramCall call;          // the program, its streams, files, limits and groups
        int fds[3] = {-1, -1, -1};  // become 3, 4 and 5 where not -1
        int deathSignal = 0;        // the child's parent-death signal
        bool plainSignals = false;  // every signal at its default and none blocked
    };

    // Starts the child and answers its pid, or -1 with `error` (an errno)
    // when clone or exec failed, in which case the child was reaped. The
    // parent-death signal fires when the calling thread ends, so the thread
    // that waits for the child should start it. Any thread; several at once.
    // `nullFd`, the output descriptors, fds[1], fds[2] and the files must be
    // above 7; fds[0] may be anywhere.
    static pid_t Spawn(const SRequest& request, int* error);
};

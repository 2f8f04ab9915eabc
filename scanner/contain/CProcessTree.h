// Finds and ends every descendant of a process, however it detached (a new
// session, a double fork, a process group of its own), by looking at the
// parent of every process in /proc. Used by the probes' subreaper, which ends
// what a probe left running, and by CProbeLauncher::Kill, which ends a probe
// that runs under one.
//
// Everything here is async-signal-safe: no allocation but an anonymous
// mapping, no lock, only system calls made straight (RawSystemCall.h); so a
// signal handler may call it, several threads at once, and a helper that
// shares the scanner's memory (CDirectStart's subreaper).
// Threads: [any thread], a signal handler too, a helper sharing the memory.
#pragma once

#include <sys/types.h>

class CProcessTree {
public:
    // Sends SIGKILL to every live descendant of `root` found in one look at
    // /proc, and answers how many there were (0 when none, -1 when /proc
    // cannot be read). A descendant started after the look is not found:
    // call again until it answers 0. A descendant whose parent dies is
    // found only while it is passed to a living ancestor, so `root` should
    // be a child subreaper that is still alive.
    static int KillDescendants(pid_t root);

    // Calls KillDescendants until it finds none, waiting a millisecond
    // between looks, for at most about two seconds; answers whether none
    // was left.
    static bool KillAllDescendants(pid_t root);

    // Kills every descendant of the calling process, a child subreaper that
    // keeps SIGCHLD blocked, and reaps them all, until it has no child left.
    static void EndOwnDescendants();
};

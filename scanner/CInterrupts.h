// How the scan ends when it is asked to stop (SIGINT, SIGTERM, SIGHUP):
// every running child's process group is killed at once, the scan is marked
// as interrupted, and the scan's own thread finishes its bookkeeping before
// the process ends by the same signal.
//
// The handler walks a fixed table of the live process groups, which the
// child process code fills and empties around every child.
#pragma once

#include <signal.h>
#include <sys/types.h>

class CInterrupts {
public:
    // The most children that may run at once: the size of the table of live
    // process groups.
    static constexpr int kMaxChildren = 1024;

    // From now on the interrupting signals kill every registered group and
    // mark the scan as interrupted instead of ending the process. Called by
    // the scan once, before its first probe.
    static void Install();

    // Whether one of those signals arrived. Any thread.
    static bool Interrupted();

    // When a signal interrupted the scan, ends the process by that signal;
    // otherwise returns. Called by the scan's own thread once it has tidied up.
    static void EndIfInterrupted();

    // Enters `group` in the table, so that an interrupt kills it. Answers the
    // slot to pass to Release, or -1 when the table is full (then the group
    // is not killed by an interrupt; the caller stays below kMaxChildren).
    // Any thread; async-signal-safe.
    static int Register(pid_t group);

    // Removes the group in `slot` (-1 is ignored). Any thread.
    static void Release(int slot);

    // Blocks every signal in the calling thread and answers the mask it had,
    // for RestoreMask. Around a child's start and registration, so that no
    // handler runs in between.
    static sigset_t BlockAll();
    static void RestoreMask(const sigset_t& previous);
};

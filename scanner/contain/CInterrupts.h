// How the scan ends when it is asked to stop (SIGINT, SIGTERM, SIGHUP):
// every running probe is ended at once, with everything it started
// (CProbeLauncher::Kill), the scan is marked as interrupted, and the scan's
// own thread finishes its bookkeeping before the process ends by the same
// signal.
//
// The handler walks a fixed table of the running probes, which the child
// process code fills and empties around every probe.
// Threads: [scan thread] Install, KeepBrokenPipesFromEnding, EndIfInterrupted; [any thread] Interrupted, Register, Release, BlockAll, RestoreMask.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include "scanner/contain/SProbeHandle.h"

class CInterrupts {
public:
    // The most probes that may run at once: the size of the table.
    static constexpr int kMaxChildren = 1024;

    // From now on the interrupting signals end every registered probe and
    // mark the scan as interrupted instead of ending the process. Called by
    // the scan at its start with `restartCalls` false, so that a call that
    // waits then (the open of a FIFO, for its reader) fails with EINTR at an
    // interrupt instead of waiting on; and again with true before its
    // threads start, whose calls are resumed after the handler.
    static void Install(bool restartCalls);

    // From now on a write to a pipe or socket whose reader has gone fails
    // with EPIPE instead of ending the process: SIGPIPE is caught, by a
    // handler that does nothing, rather than ignored, as a caught signal is
    // at its default again in every program the scan starts. Called once,
    // before the scan writes anything.
    static void KeepBrokenPipesFromEnding();

    // Whether one of those signals arrived. Any thread.
    static bool Interrupted();

    // When a signal interrupted the scan, ends the process by that signal;
    // otherwise returns. Called by the scan's own thread once it has tidied up.
    static void EndIfInterrupted();

    // Enters `probe` (started, not yet reaped) in the table, so that an
    // interrupt ends it. Answers the slot to pass to Release, or -1 when the
    // table is full (then an interrupt does not reach it; the caller stays
    // below kMaxChildren). Any thread; async-signal-safe.
    static int Register(const SProbeHandle& probe);

    // Removes the probe in `slot` (-1 is ignored) and returns once no
    // handler can still be ending it, so that the caller may reap it: its
    // pid is not reused while a handler may signal it. Any thread but from
    // a handler.
    static void Release(int slot);

    // Blocks every signal in the calling thread and answers the mask it had,
    // for RestoreMask. Around a probe's start and registration, so that no
    // handler runs in between.
    static sigset_t BlockAll();
    static void RestoreMask(const sigset_t& previous);
};

// What a probe's helpers (CDirectStart) and the scanner thread that started
// it share while the probe runs: one block per probe in the memory they all
// share, written by the helpers and read by the scanner. The start word is
// also the helper's CLONE_CHILD_CLEARTID word: the kernel clears it (to
// kGone) and wakes its waiters when the helper ends, so a helper that dies
// before it tells how the start went does not leave the scanner waiting.
// The outcome is told apart from it, as a probe may end (and its helper
// with it) before the scanner thread looks.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

struct SHelperState {
    enum EStart : std::int32_t {
        kGone = 0,      // the helper ended (written by the kernel)
        kStarting = 1,  // the helpers are setting the probe up
        kTold = 2       // the outcome is written
    };
    enum EOutcome : std::int32_t {
        kUntold = 0,
        kRunning = 1,  // the probe's program runs (or, for a trial, everything was in place)
        kFailed = 2    // a step failed: failedStep, error
    };

    std::atomic<std::int32_t> start{kStarting};
    std::int32_t outcome = kUntold;
    std::int32_t failedStep = 0;  // SInitReport::EStep
    std::int32_t error = 0;       // its errno
    pid_t helper = -1;            // the probe's PID 1 as the scanner numbers it
    pid_t parent = -1;            // the helper as the program numbers it (written by the helper)
    // A worker's host's program: its process descriptor, in the scanner's
    // table (written by the kernel, CLONE_PIDFD; closed by Reap).
    std::int32_t programFd = -1;
    // Where the probe's namespace is made inside the scan's PID namespace:
    // the helper that makes it (to be reaped), and the process descriptor
    // it leaves of the probe's PID 1, in the scanner's descriptor table.
    pid_t nest = -1;
    std::int32_t helperFd = -1;
    // Written by the helper once the probe has ended, before the helper
    // ends: the probe's wait status, and the peak resident memory of the
    // probe and of every process of its namespace reaped before it.
    std::atomic<std::int32_t> ended{0};
    std::int32_t status = 0;
    std::int64_t maxResidentKiB = 0;
    // The helpers' instructions (CDirectStart's), valid until the start is
    // told.
    const void* request = nullptr;
};

static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t) &&
                  std::atomic<std::int32_t>::is_always_lock_free,
              "the kernel writes the start word as a plain 32-bit word");

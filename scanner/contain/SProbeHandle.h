// A started probe, as CProbeLauncher::Start hands it to the caller: the
// process to wait for and to kill, and what CProbeLauncher::Reap takes back.
// A plain value: copies may be handed around (to the interrupt handler, the
// watchdog), but one of them is reaped, once.
#pragma once

#include <sys/types.h>

#include "scanner/contain/SContainment.h"
#include "scanner/contain/SHelperState.h"

struct SProbeHandle {
    // The process the caller kills and reaps through CProbeLauncher (Kill,
    // Reap, which answers the probe's own exit status or signal), and whose
    // end (CProbeLauncher::EndDescriptor) tells the probe's end but where
    // endFd says otherwise; -1 when the probe did not start.
    pid_t pid = -1;
    // The block its helpers share with the scanner, for a probe that
    // CDirectStart started; else null.
    SHelperState* helper = nullptr;
    // A process descriptor that turns readable when the probe's program has
    // ended, where `pid` lives on (a worker's host, CDirectStart); else -1.
    int endFd = -1;
    // How the probe's processes are held, which decides how Kill ends them.
    SContainment::EProcesses processes = SContainment::EProcesses::Subreaper;

    bool Started() const { return pid > 0; }
};

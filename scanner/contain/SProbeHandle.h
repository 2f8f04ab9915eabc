// A started probe, as CProbeLauncher::Start hands it to the caller: the
// process to wait for and to kill. A plain value: copying it copies no
// resource, and nothing needs releasing but the process itself.
#pragma once

#include <sys/types.h>

#include "scanner/contain/SContainment.h"

struct SProbeHandle {
    // The process the caller waits for (waitpid, pidfd_open). Its exit status
    // or signal is the probe's own; -1 when the probe did not start.
    pid_t pid = -1;
    // How the probe's processes are held, which decides how Kill ends them.
    SContainment::EProcesses processes = SContainment::EProcesses::Subreaper;

    bool Started() const { return pid > 0; }
};

// A small process that outlives the scanner by a moment: it learns of every
// probe while it runs, and once the scanner is gone, however it ended
// (killed outright included), ends the probes still registered and removes
// the scan's leftover files. The scanner tells it through a pipe; the end of
// that pipe is how it learns the scanner is gone.
//
// The probes' own parent-death signals end them with the scanner already;
// the watchdog is the second line, and follows how each is held: a probe
// without containment loses its whole process group, a probe in namespaces
// its first process (and with it the namespace); a probe under a subreaper
// is never killed, which would leave its descendants to the system, but
// told to end (SIGTERM) and woken (SIGCONT) should a plug-in have stopped
// it, so that it ends every descendant itself.
// Threads: [scan thread] Start, while it is the only one; [any thread] Watch, Forget.
#pragma once

#include <filesystem>
#include <vector>

#include "scanner/contain/SProbeHandle.h"

class CWatchdog {
public:
    // Starts the watchdog, which removes `leftovers` (files or folders, with
    // everything in them) once the scanner is gone; a path that no longer
    // exists then is passed over. Called by the scan once, while the process
    // has only one thread, before the first probe starts. When it cannot be
    // started the scan runs without it: the probes still die with the
    // scanner, but nothing is removed after a scanner that is killed outright.
    static void Start(const std::vector<std::filesystem::path>& leftovers);

    // A probe starts or stops running (Forget before it is reaped). Any
    // thread; a call without a watchdog does nothing.
    static void Watch(const SProbeHandle& probe);
    static void Forget(const SProbeHandle& probe);
};

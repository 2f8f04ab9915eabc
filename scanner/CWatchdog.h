// A small process that outlives the scanner by a moment: it learns of every
// child's process group while the group runs, and once the scanner is gone,
// however it ended (killed outright included), kills the groups still
// registered and removes the scan's leftover files. The scanner tells it
// through a pipe; the end of that pipe is how it learns the scanner is gone.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

class CWatchdog {
public:
    // Starts the watchdog, which removes `leftovers` (files or folders, with
    // everything in them) once the scanner is gone; a path that no longer
    // exists then is passed over. Called by the scan once, while the process
    // has only one thread, before the first child starts. When it cannot be
    // started the scan runs without it: nothing is cleaned up after a
    // scanner that is killed outright.
    static void Start(const std::vector<std::filesystem::path>& leftovers);

    // A child's group starts or stops running. Any thread; a call without
    // a watchdog does nothing.
    static void Watch(pid_t group);
    static void Forget(pid_t group);
};

// The Landlock layer of a probe: a domain, set on the probe's own process
// before it runs the probe's program, that the kernel keeps on it and on
// everything it starts. Which ABI the kernel offers is asked at run time;
// the constants of the newer ABIs are declared here, as the system's headers
// may be older than its kernel.
//
// What the parts cover and what they leave open:
// - files: writing, creating, removing, renaming and linking happen only
//   beneath the writable folders (and writing to /dev/null, /dev/zero,
//   /dev/full); everything may still be read and run, and the kernel's ABIs
//   up to 6 do not cover changing the owner, mode, times or extended
//   attributes of an existing file, nor connecting to a unix socket in the
//   file system (a system bus keeps answering), nor ioctl on devices.
// - network (ABI 4 and later): no TCP bind or connect; UDP, raw and other
//   protocols stay as the network namespace leaves them.
// - sockets and signals (ABI 6 and later): no connection to an abstract unix
//   socket and no signal to a process outside the probe's own domain, which
//   keeps a probe under a subreaper from signalling the scanner, its
//   subreaper or another probe. Signals the kernel sends (a child's end, a
//   terminal's) and a process's signals to itself are not scoped.
#pragma once

#include <string>
#include <vector>

class CLandlock {
public:
    // The highest Landlock ABI the running kernel offers, or 0 when it has
    // none or it is turned off. Any thread.
    static int Abi();

    // Puts the calling process (which must have one thread) in a new domain
    // of ABI `abi` with the parts `parts` (SInitRequest::ELandlockPart bits);
    // `writable` lists the folders beneath which files may be changed, of
    // which those that do not exist are left out. Sets no_new_privs, which
    // the domain needs. Answers 0, or the errno of the step that failed, in
    // which case the process may be left with no_new_privs and no domain.
    static int Restrict(int abi, int parts, const std::vector<std::string>& writable);
};

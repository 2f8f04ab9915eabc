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
// - the control groups (where files are not held to the writable folders):
//   no file written below /sys/fs/cgroup, every other file as its
//   permissions allow. A probe of root owns the hierarchies' files, and
//   writing its pid into another group's cgroup.procs would take it out of
//   the group that holds its memory limit; the scanner enters it into its
//   group through descriptors opened before the domain.
// - any domain, even one that handles nothing a probe does (Ruleset with no
//   parts): no ptrace, no /proc/PID/mem and no process_vm_writev of a
//   process outside the domain, so a probe that sees the system's /proc
//   cannot reach into the scanner, another probe or any process of its user.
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

    // A new ruleset of ABI `abi` that handles the parts `parts`, to which
    // AllowBeneath and AllowDevice add rules; with no parts, one that
    // handles only making block devices (which no probe may do anyway).
    // Answers its descriptor (close on exec) or -errno. Any thread.
    static int Ruleset(int abi, int parts);

    // Adds to a files ruleset: reading and running beneath the folder open
    // at `folderFd` (O_PATH), or, with `write`, every right. Answers 0 or
    // the errno. Any thread.
    static int AllowBeneath(int ruleset, int abi, int folderFd, bool write);

    // Adds to a files ruleset: reading and writing the device open at
    // `deviceFd` (the null device and its kin). Answers 0 or the errno.
    static int AllowDevice(int ruleset, int abi, int deviceFd);

    // Adds to a ruleset of the groups part: writing files anywhere but below
    // the control groups' hierarchies, by a rule for each entry beside the
    // path that leads to them. Answers 0 or the errno. Any thread.
    static int AllowWritingOutsideGroups(int ruleset);

    // The devices every probe may write, as paths.
    static const std::vector<std::string>& Sinks();
};

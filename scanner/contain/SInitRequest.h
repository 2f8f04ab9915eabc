// What the launcher asks of the probes' init program (zoqiinit), and the
// command line that carries it: the one home of that format, written by
// CProbeLauncher and read by the init. The line is
//   zoqiinit ROLE [KEY[=VALUE]...] -- PROGRAM [ARGUMENT...]
// Descriptors named here are the init's own: the launcher places them.
#pragma once

#include <linux/filter.h>

#include <cstdint>
#include <string>
#include <vector>

struct SInitRequest {
    enum class ERole {
        Hold,   // create the scan's namespaces, report Ready, wait to be killed (with `prepared`, hold them)
        Check,  // set up a probe exactly as Run does, report Ready instead of running it
        Run     // set up a probe and run PROGRAM in it
    };

    // The parts of the Landlock domain, a bit mask.
    enum ELandlockPart : int {
        kLandlockFiles = 1,    // write only beneath the writable folders
        kLandlockNetwork = 2,  // no TCP bind or connect
        kLandlockSockets = 4,  // no abstract unix socket outside the domain
        kLandlockSignals = 8,  // no signal to a process outside the domain
        kLandlockGroups = 16   // no file written below the control groups' hierarchies
    };

    ERole role = ERole::Run;
    // Hold: create a user namespace (mapping only the caller's own ids) and
    // a network namespace.
    bool newUser = false;
    bool newNet = false;
    // Hold: also the scan's PID namespace, in which the probes' own are
    // made, with (readOnlyFiles) the mount namespace the probes join, its
    // /proc of the scan's PID namespace showing each probe only its own
    // processes; `scratch` is then the folder of the probes' scratch
    // folders, `program` what must stay visible. Kept while this runs.
    bool prepared = false;
    // Check and Run: the probe in a PID namespace of its own under the init
    // (which runs no probe without one).
    bool namespaces = false;
    // Join these namespaces first (descriptors), or -1.
    int userFd = -1;
    int netFd = -1;
    // A mount namespace with the read-only file system and private /tmp,
    // /dev/shm and /run/user.
    bool readOnlyFiles = false;
    bool ipc = false;
    // A private, empty HOME and TMPDIR in the scratch folder.
    bool privateHome = false;
    // The Landlock ABI to use (0 for no domain) and the parts to apply.
    int landlockAbi = 0;
    int landlockParts = 0;
    // The seccomp program (CSyscallFilter) the probe's program runs under,
    // or empty for none. On the line each instruction is 16 hexadecimal
    // digits: its code (4), its two jumps (2 each) and its operand (8).
    std::vector<sock_filter> syscallFilter;
    // The probe program's limits; 0 for none.
    std::uint64_t dataLimitBytes = 0;
    std::uint64_t fileLimitBytes = 0;
    // The probe's scratch folder, absolute; the only writable place with
    // readOnlyFiles.
    std::string scratch;
    // The probe's program and its arguments; argv[0] an absolute path.
    std::vector<std::string> program;

    // The command line for the init whose path is `init`.
    std::vector<std::string> ToArguments(const std::string& init) const;

    // Reads a command line that ToArguments wrote; false and `error` for any
    // other.
    static bool FromArguments(int argc, const char* const* argv, SInitRequest* request, std::string* error);
};

// Starts a probe in a PID namespace of its own straight from the scanner,
// with no program run but the probe's own:
//
//   scanner thread
//   |  (joiner: only where namespaces must be joined first; one per scanner
//   |   thread, made on its first such probe and kept: it has joined the
//   |   scan's user, network, PID and mount namespaces as asked, and starts
//   |   each probe's helper as the scanner thread's child; where the scan's
//   |   PID namespace was joined, it is a process of that namespace and
//   |   makes each probe's PID namespace with unshare, as the kernel takes
//   |   no shared memory into a namespace joined with setns. Where no
//   |   joiner can be had, an outer helper per probe does the same and
//   |   ends, with a nesting helper inside the scan's PID namespace)
//   +- helper: PID 1 of the probe's PID namespace (CLONE_VM); in namespace
//      |  mode a host kept per scanner thread (made by the joiner where it
//      |  has one), PID 1 of a namespace its probes take turns in: after each
//      |  it kills and reaps every other process of the namespace (see the
//      |  source)
//      +- PROGRAM: PID 2 (or later, under a host), in a process group of
//         its own (CLONE_VM|CLONE_VFORK until it runs exec)
//
// The helpers share the scanner's memory and descriptor table and run only
// raw system calls (RawSystemCall.h) on stacks of their own; none of them
// closes a descriptor (the program places its own before its exec). The helper waits for the
// program, reaping every orphan of the namespace meanwhile, leaves the
// program's wait status and peak memory in the block it shares with the
// scanner (SHelperState) and ends; then the kernel ends everything left in
// the namespace, before the helper can be reaped. The program is not PID 1,
// so its signals to itself keep their default actions (abort, SIGXFSZ).
//
// Since the helper is PID 1 and shares the scanner's memory, the launcher
// makes the scanner not dumpable: no process of its user (nor root without
// CAP_SYS_PTRACE over the first user namespace) can trace it, open its
// /proc/PID/mem or reach it with process_vm_writev. Signals from inside the
// namespace to its PID 1 are dropped by the kernel, as the helper handles
// none; the scanner ends it with SIGKILL. The helper has the scanner's
// signal handlers only until it sets them all to their defaults, with every
// signal blocked until then. It dies with the thread that started it
// (parent-death signal, set race-free: see the source), and the program
// dies with the helper.
//
// Under a subreaper (SRequest::subreaper, where no PID namespace can be
// had) the helper makes no namespace: it is the program's child subreaper,
// to which every orphan below the program comes back, and once the program
// has ended it kills every descendant left, reaps them all and ends. Its
// parent-death signal is SIGTERM, which it keeps blocked with SIGCHLD and
// awaits: the scanner's end (or its watchdog's SIGTERM) ends them at once.
// Nothing but the program's Landlock domain (its signal scope, where the
// kernel has one) keeps the program from signalling the helper; no
// process of the user can trace it, as the scanner is not dumpable.
//
// The program runs with every signal at its default and none blocked, the
// descriptors 0 to 2 and the files (6 and 7) as asked and no other, the limits asked for, no core
// files, no capability (rawcall::DropCapabilities), no_new_privs, and the
// Landlock ruleset and the system call filter given (where given).
#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <cstdint>

#include "scanner/contain/SHelperState.h"
#include "scanner/contain/SInitReport.h"
#include "scanner/contain/SProgramCall.h"

class CDirectStart {
public:
    struct SRequest {
        SProgramCall call;  // the program, its streams, files, limits and groups
        // The scan's namespaces to join first, or -1: the user namespace
        // (before the others), the network and IPC namespaces, the PID
        // namespace in which the probe's own is made, and the mount
        // namespace.
        int userFd = -1;
        int netFd = -1;
        int ipcFd = -1;
        int pidFd = -1;
        int mountFd = -1;
        bool ownIpc = false;                        // an IPC namespace of the probe's own (none joined)
        bool subreaper = false;                     // no PID namespace: the helper is the probe's subreaper
        const char* folder = nullptr;               // the working folder, taken once the mount namespace is joined
        int landlockFd = -1;                        // the program's Landlock ruleset, or -1
        const sock_fprog* syscallFilter = nullptr;  // the program's seccomp filter (CSyscallFilter), or null
        bool dropCapabilities = false;              // every capability, bounding set included
        // Where not 0, the namespaces above are joined by the thread's
        // joiner, kept for the requests of the same number that name the
        // same namespaces: a number the caller takes anew whenever the
        // descriptors may name other namespaces.
        std::uint64_t joiner = 0;
    };

    // Starts the probe and returns once its program runs (or, for a trial,
    // everything was in place): answers the helper's pid, the process to
    // wait for (pidfd_open, waitid) and to kill (SIGKILL), and sets `state`
    // to the block that Reap takes. On failure answers -1 with `report`
    // (the step that failed and its errno), everything reaped. The calling
    // thread must reap the helper and live until then: the helper dies with
    // it. Any thread, several at once; the descriptors of the request must
    // stay open until this returns.
    static pid_t Start(const SRequest& request, SHelperState** state, SInitReport* report);

    // Reaps a helper that Start started and that has ended or was killed:
    // answers the program's wait status (the helper's own, SIGKILL, when it
    // was killed before the program ended) and sets `maxResidentKiB` to the
    // peak resident memory of the program and of what the helper reaped
    // before it (0 when it was killed first). The block is taken back.
    static int Reap(pid_t helper, SHelperState* state, long* maxResidentKiB);

    // Ends the calling thread's joiner, where it has one (the others end
    // with their threads).
    static void EndJoiner();
};

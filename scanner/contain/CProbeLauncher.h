// Starts the scan's probes contained and bounded, so that nothing a plug-in
// does escapes its probe: every process a probe starts ends with it, it
// cannot signal or stop the scanner or another probe, its data and the files
// it writes are bounded, it leaves no core file, and with isolation it has no
// network and writes nowhere but its scratch folder (and its private /tmp
// and /dev/shm). How: in namespace mode CDirectStart starts each probe
// straight into a PID namespace of its own under a helper of the scanner,
// and under a subreaper below a helper that is its child subreaper;
// CNamespaceSetup and CLandlock say what each layer covers and leaves open.
// Where the system gives control groups, each probe's memory and processes
// are bounded together in a group (CScanGroup, CProbeGroup), which its first
// process enters before its exec; else each process has the data limit.
// Each worker's probes take turns in one group (MakeGroup, GiveBackGroup),
// emptied after each probe. Probes that join the scan's namespaces are
// started by their thread's joiner, kept in them (CDirectStart).
// Since the probes' PID 1 shares the scanner's memory, Prepare makes the
// scanner not dumpable (no process of its user may trace it or read its
// memory), and every contained probe has a Landlock domain of its own where
// the kernel has Landlock, which no ptrace or /proc/PID/mem leaves.
//
// With isolation in namespace mode, Prepare also has zoqiinit make the
// scan's PID and mount namespaces once (the file system read-only but the
// scratch base, private /tmp, /dev/shm and /run/user, a /proc of the scan's
// PID namespace that shows each probe only its own processes); each probe
// whose scratch folder lies in the scratch base joins them and the scan's
// IPC namespace, its own PID namespace made inside, and writes only where the Landlock ruleset the
// scanner builds for it allows: its scratch folder and the private /tmp and
// /dev/shm, which the scan's probes share. A probe whose scratch folder lies
// elsewhere, or whose command line names what the private folders hide, and
// every isolated probe where Landlock cannot keep the probes out of each
// other's scratch folders (no Landlock, a scratch base below /tmp), makes
// mount and IPC namespaces of its own through zoqiinit, as before. Every
// isolated probe (in either mode) runs under the system call filter that
// Prepare builds once (CSyscallFilter): no unix socket, no keyring.
//
// Use, by the scanner's child-process code:
//   CProbeLauncher launcher;
//   launcher.Prepare(options, &held, &error);         once, before the workers
//   on a worker thread, per probe:
//     SProbeHandle probe = launcher.Start(argv, scratch, &error);
//     wait for probe.pid (pidfd_open + poll, or waitid with WNOWAIT) until it
//     ends or its time is up; when its time is up, or the scan is
//     interrupted: CProbeLauncher::Kill(probe);
//     then reap it: CProbeLauncher::Reap(probe) gives the probe's own
//     exit status or signal, and its peak memory.
// Kill must come before the reaping (the pid may be reused afterwards); no
// kill is needed after a probe that ended by itself: by the time its process
// can be reaped, every process it started has ended (but in mode none, where
// CProbeLauncher::Finish ends the rest of its group). The thread that calls
// Start must be the one that waits and must live until it has reaped the
// probe: the probe dies with that thread.
//
// In mode none (SLaunchOptions::EContainment::None) no init runs: the probe
// is started directly, leads a process group of its own, and gets only the
// limits; this contains nothing and is there for measuring.
// Threads: [scan thread] Prepare, before any Start; [probe threads] Start; [any thread] Kill, Finish and the rest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "scanner/contain/CProbeGroup.h"
#include "scanner/contain/CProbeRules.h"
#include "scanner/contain/CScanGroup.h"
#include "scanner/contain/CSyscallFilter.h"
#include "scanner/contain/SContainment.h"
#include "scanner/contain/SInitReport.h"
#include "scanner/contain/SInitRequest.h"
#include "scanner/contain/SLaunchOptions.h"
#include "scanner/contain/SProbeHandle.h"
#include "scanner/contain/SProbeStreams.h"
#include "scanner/contain/SProgramCall.h"

class CProbeLauncher {
public:
    // Whether this build runs under the address sanitizer, whose reservations
    // a data limit would refuse: such a build sets no data limit.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
    static constexpr bool kSanitizedBuild = __has_feature(address_sanitizer);
#else
    static constexpr bool kSanitizedBuild = false;
#endif

    CProbeLauncher() = default;
    ~CProbeLauncher();
    CProbeLauncher(const CProbeLauncher&) = delete;
    CProbeLauncher& operator=(const CProbeLauncher&) = delete;

    // The scanner's default memory limit for `jobs` probes at once: the
    // memory of the machine, or of the control group the scanner runs in
    // where that is less, divided among them, at most 4096 MiB; 0 (none) in
    // a sanitizer build. Any thread.
    static std::uint64_t DefaultMemoryLimitMiB(unsigned jobs);

    // Finds out, by starting a trial probe of each kind that may hold, what
    // containment the system gives, and sets up what the scan's probes share
    // (a user namespace where the scanner is not privileged, the network
    // namespace with isolation). Fills `held` and answers true; with a forced
    // mode that cannot be had, with requireIsolation when isolation cannot
    // be had in full, or when the init program cannot run, answers false
    // and `error`. Call once, before any Start, from one thread; a second
    // call starts over. The trial's scratch folder is made under
    // options.scratchBase and removed again. Without options.initProgram
    // the init is taken from the installation's libexec folder beside the
    // running program's (../libexec/zoqiinfo from bin), else from beside the
    // running program.
    bool Prepare(const SLaunchOptions& options, SContainment* held, std::string* error);

    // Starts one probe: argv[0] (an absolute path) with the arguments
    // argv[1..], its standard input on the null device, its standard output
    // and error on `streams` (SProbeStreams; the null device where -1), the
    // streams' files at their fixed numbers, its environment
    // the scanner's (with isolation, HOME and TMPDIR in `scratch`). `scratch`
    // is the probe's own folder, which the caller makes before and removes
    // after; with isolation it is the only place the probe can write (but the
    // private /tmp and /dev/shm), so the info file's path must lie in it, and
    // it should lie in the scratch base (see above). Returns once the program runs, or with
    // a handle that has not Started() and `error`. Any thread, several at
    // once, after Prepare; see above for the thread that must wait.
    SProbeHandle Start(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                       const SProbeStreams& streams, std::string* error) const
    {
        return Start(argv, scratch, streams, CProbeGroup(), error);
    }
    // The same in the probe's control group `group` (from MakeGroup), which
    // its first process enters before its exec: where the group Holds, it
    // bounds the probe's memory instead of the data limit.
    SProbeHandle Start(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                       const SProbeStreams& streams, const CProbeGroup& group, std::string* error) const;
    // The same with every standard stream on the null device.
    SProbeHandle Start(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                       std::string* error) const
    {
        return Start(argv, scratch, SProbeStreams(), error);
    }

    // Ends the probe and everything it started, also when some of it is
    // stopped. Call only before the probe's pid is reaped. In namespace mode
    // the probe's processes have ended by the time its pid can be reaped
    // (for a probe in namespaces of its own, moments after); under a
    // subreaper they have ended before Kill returns. Async-signal-safe: a
    // signal handler may call it; any thread.
    static void Kill(const SProbeHandle& handle);

    // Reaps the probe, which has ended or been killed, and answers its wait
    // status: the probe's own exit status or signal (SIGKILL when Kill ended
    // it first); sets `maxResidentKiB` to the peak resident memory (KiB) of
    // the probe and of what it waited for. Once per started handle, from
    // the thread that started it.
    static int Reap(const SProbeHandle& handle, long* maxResidentKiB);

    // A new process descriptor (close on exec) that turns readable once the
    // probe has ended, for poll; -1 where none can be had (the caller then
    // looks with waitid on the pid, WNOWAIT). Any thread.
    static int EndDescriptor(const SProbeHandle& handle);

    // Ends what a probe that ended by itself may have left running, before
    // its pid is reaped: in mode none, the rest of its process group; in
    // the other modes nothing can be left by then, and this does nothing.
    // Async-signal-safe; any thread.
    static void Finish(const SProbeHandle& handle);

    // A control group for one probe, where the scan has them (Containment's
    // memory is Group): true with `group` holding, or with `group` empty
    // where the scan has none; false with `error` where the scan has them
    // and one cannot be had. A group that an earlier probe gave back is
    // taken first. Any thread, after Prepare.
    bool MakeGroup(CProbeGroup* group, std::string* error) const;
    // Gives the group of a probe that has been reaped back for the next
    // probe, once its count of limit events has been read
    // (CProbeGroup::ReachedLimit): what is left in it is ended first.
    // Any thread.
    void GiveBackGroup(CProbeGroup&& group) const { scanGroup.GiveBack(std::move(group)); }

    // Whether a probe whose peak resident memory (ru_maxrss of wait4, in
    // KiB) was `maxResidentKiB` came close enough to the data limit to have
    // failed for it: at least three quarters of it. Untouched reservations
    // count against the limit but not as resident memory, so a probe that
    // fails for them is not told. For a probe held by the data limit only;
    // one in a control group is told by CProbeGroup::ReachedLimit. Any thread.
    bool ReachedMemoryLimit(long maxResidentKiB) const;

    // Removes the scan's control group, once every probe is reaped (the
    // destructor does too, which an end by a signal does not run). From the
    // thread that called Prepare.
    void RemoveGroups() { scanGroup.Close(); }

    // What Prepare found.
    const SContainment& Containment() const { return held; }

private:
    bool PrepareNamespaces(const SLaunchOptions& options, const std::string& scratch, std::string* refusal);
    bool PrepareSubreaper(const SLaunchOptions& options, const std::string& scratch, std::string* error);
    bool PrepareNone(const SLaunchOptions& options, SContainment* containment, std::string* error);
    void OpenGroups();
    SContainment::EMemory MemoryHeld() const;
    bool HeldInFull(const SLaunchOptions& options, std::string* error) const;
    SProgramCall CallOf(const char* path, char* const* argv, char* const* envp, const SProbeStreams& streams,
                        const CProbeGroup& group) const;
    pid_t StartPlain(const std::vector<std::string>& argv, const SProbeStreams& streams, const CProbeGroup& group,
                     bool trial, std::string* error) const;
    void Reset(const SLaunchOptions& options, SContainment::EProcesses processes);
    void TakeFolders(const SLaunchOptions& options);
    bool OpenScanNamespaces(bool user, SInitReport* report);
    bool Prepares() const;
    bool HoldScanNamespaces(bool user, bool net, bool prepare, SInitReport* report);
    SInitReport OpenRules();
    SInitReport TryProbe(const std::string& scratch, const CProbeGroup& group = CProbeGroup()) const;
    void TryGroups(const std::string& scratch);
    bool TryInGroup(const std::string& scratch, const CProbeGroup& group) const;
    bool StartsDirectly(const std::vector<std::string>& argv, const std::string& scratch) const;
    bool HidesAny(const std::vector<std::string>& argv) const;
    std::string HiddenPathOf(const std::string& argument) const;
    SProbeHandle StartDirectly(const std::vector<std::string>& argv, const std::string& scratch,
                               const SProbeStreams& streams, bool trial, SInitReport* report,
                               const CProbeGroup& group = CProbeGroup()) const;
    static std::string StartError(const std::vector<std::string>& argv, const SInitReport& report);
    SInitReport TryUntilReady(const std::string& scratch);
    void SetLandlock(const SLaunchOptions& options, bool namespaces);
    void SetFilter();
    bool DropLayer(SInitReport::EStep step, int error);
    void CloseScanNamespaces();
    pid_t Launch(const SInitRequest& request, SInitReport* report, const SProbeStreams& streams = {},
                 const CProbeGroup& group = CProbeGroup()) const;

    bool prepared = false;
    std::string init;  // the init program's path
    int nullFd = -1;
    int userFd = -1;                  // the scan's user namespace, or -1
    int netFd = -1;                   // the scan's network namespace, or -1
    int ipcFd = -1;                   // the scan's prepared IPC namespace, or -1
    int pidFd = -1;                   // the scan's prepared PID namespace, in which the probes' own are made, or -1
    int mountFd = -1;                 // the scan's prepared mount namespace, or -1
    pid_t holder = -1;                // the process that holds the prepared namespaces
    std::uint64_t joiner = 0;         // the number of the descriptors above, for CDirectStart's joiners
    CProbeRules probeRules;           // the Landlock rules of the probes started directly with isolation
    CSyscallFilter syscallFilter;     // the isolated probes' filter, built once
    std::string scratchBase;          // where the probes' scratch folders lie, absolute; or empty
    std::string resolvedScratchBase;  // the same, links resolved
    std::vector<std::string>
        visible;  // what the prepared mount namespace keeps in view below its private folders, resolved
    std::vector<std::string> visibleAsGiven;  // the same, as the options name them (links on the way included)
    std::string workingFolder;                // the probes' working folder there
    int landlockAbi = 0;
    int landlockFd = -1;  // the ruleset of the probes started directly, where it has no folders
    bool isolate = false;
    std::uint64_t memoryLimitMiB = 0;
    SInitRequest probeRequest;  // what every probe asks of the init, but its scratch and program
    SContainment held;
    CScanGroup scanGroup;  // the probes' control groups, where the system gives them
};

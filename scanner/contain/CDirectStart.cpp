#include "scanner/contain/CDirectStart.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "scanner/contain/CProcessTree.h"
#include "scanner/contain/RawChildSteps.h"
#include "scanner/contain/RawSystemCall.h"

namespace {

using EStep = SInitReport::EStep;
using rawcall::Call;
using rawcall::DropCapabilities;
using rawcall::Limit;
using rawcall::PlainSignals;

#ifndef PIDFD_THREAD
constexpr unsigned PIDFD_THREAD = O_EXCL;  // a process descriptor of one thread (Linux 6.9)
#endif
#ifndef P_PIDFD
constexpr int P_PIDFD = 3;
#endif
#ifndef SYS_landlock_restrict_self
constexpr long SYS_landlock_restrict_self = 446;
#endif

// The exit code of a helper or program that could not do its part.
constexpr int kStartFailed = 125;

// The memory of one probe's start: a page for the shared block, then the
// stacks of the outer helper, the nesting helper, the helper and the
// program before its exec, each above an inaccessible page, so that an
// overflow faults instead of writing into the scanner's memory.
constexpr size_t kPage = 4096;
constexpr size_t kStack = size_t(16) << 10;
constexpr int kStacks = 4;
constexpr size_t kRegion = kPage + kStacks * (kPage + kStack);

enum EStack {
    kOuterStack,
    kNestStack,
    kHelperStack,
    kProgramStack
};

// The block sits at the start of its region.
char* RegionOf(SHelperState* state)
{
    return reinterpret_cast<char*>(state);
}

ZOQ_CHILD_PATH void* StackTop(SHelperState* state, EStack stack)
{
    return RegionOf(state) + kPage + (stack + 1) * (kPage + kStack);
}

// A region of a first page and `stacks` stacks, each above an inaccessible
// page; null where it cannot be mapped.
char* MapStacks(int stacks)
{
    size_t bytes = kPage + stacks * (kPage + kStack);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    char* region = static_cast<char*>(memory);
    for (int stack = 0; stack < stacks; ++stack) {
        mprotect(region + kPage + stack * (kPage + kStack), kPage, PROT_NONE);
    }
    return region;
}

// Every signal of the calling thread blocked while it lives: a process
// cloned meanwhile that shares the thread's memory starts with them all
// blocked, so that none of the scanner's handlers runs in it before it has
// set its own signals, and none runs on the thread while it hands a probe
// over.
class CAllSignalsBlocked {
public:
    CAllSignalsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
    }
    ~CAllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    CAllSignalsBlocked(const CAllSignalsBlocked&) = delete;
    CAllSignalsBlocked& operator=(const CAllSignalsBlocked&) = delete;

private:
    sigset_t previous;
};

// The regions of the calling thread that no probe uses, kept for the next
// start. Regions in use when the thread ends are never unmapped: their
// helpers, dying with the thread, may still be written by the kernel.
class CRegionPool {
public:
    ~CRegionPool()
    {
        for (char* region : free) {
            munmap(region, kRegion);
        }
    }

    SHelperState* Take()
    {
        char* region = nullptr;
        if (!free.empty()) {
            region = free.back();
            free.pop_back();
        } else if ((region = MapStacks(kStacks)) == nullptr) {
            return nullptr;
        }
        return new (region) SHelperState();
    }

    void Give(SHelperState* state)
    {
        state->~SHelperState();
        free.push_back(RegionOf(state));
    }

private:
    std::vector<char*> free;
};

thread_local CRegionPool tRegions;

// A process descriptor of the calling thread, which a helper polls to learn
// whether its parent thread has already ended (see HelperPath); -1 where the
// kernel has none. Kept per thread, and opened again after a fork.
class CThreadFd {
public:
    ~CThreadFd()
    {
        if (fd >= 0) {
            close(fd);
        }
    }

    int Get()
    {
        pid_t self = gettid();
        if (self == tid) {
            return fd;
        }
        if (fd >= 0) {
            close(fd);
        }
        tid = self;
        fd = static_cast<int>(syscall(SYS_pidfd_open, self, PIDFD_THREAD));
        if (fd < 0) {
            // Without descriptors of threads, the process's tells at least
            // of a scanner that was killed whole.
            fd = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
        }
        return fd;
    }

private:
    pid_t tid = -1;
    int fd = -1;
};

thread_local CThreadFd tThreadFd;

// What the helpers find in the block: the request, and the descriptor of
// the thread that started them.
struct SStart {
    const CDirectStart::SRequest* request;
    int parentFd;
    bool filtered = false;  // the helper starts under the request's system call filter already (the joiner's)
};

ZOQ_CHILD_PATH const SStart& StartOf(SHelperState* state)
{
    return *static_cast<const SStart*>(state->request);
}

ZOQ_CHILD_PATH int Fail(SHelperState* state, EStep step, long result)
{
    state->failedStep = static_cast<std::int32_t>(step);
    state->error = static_cast<std::int32_t>(-result);
    return kStartFailed;
}

ZOQ_CHILD_PATH void Tell(SHelperState* state, SHelperState::EOutcome outcome)
{
    state->outcome = outcome;
    state->start.store(SHelperState::kTold);
}

// Notes the failed step and tells the scanner the start failed.
ZOQ_CHILD_PATH int Refuse(SHelperState* state, EStep step, long result)
{
    Fail(state, step, result);
    Tell(state, SHelperState::kFailed);
    return kStartFailed;
}

ZOQ_CHILD_PATH long PlaceStreams(const CDirectStart::SRequest& request)
{
    const int streams[3] = {request.call.nullFd,
                            request.call.outputFd >= 0 ? request.call.outputFd : request.call.nullFd,
                            request.call.errorFd >= 0 ? request.call.errorFd : request.call.nullFd};
    for (int to = 0; to < 3; ++to) {
        long placed = Call(SYS_dup3, streams[to], to, 0);
        if (placed < 0) {
            return placed;
        }
    }
    long closed = Call(SYS_close_range, 3, 5, 0);
    for (int i = 0; closed >= 0 && i < 2; ++i) {
        int to = 6 + i;
        closed = request.call.files[i] >= 0 ? Call(SYS_dup3, request.call.files[i], to, 0)
                                            : Call(SYS_close_range, to, to, 0);
    }
    return closed < 0 ? closed : Call(SYS_close_range, 8, ~0U, 0);
}

// The program, PID 2, until its exec: it runs on its stack in the scanner's
// memory while the helper waits in clone.
ZOQ_CHILD_PATH int ProgramPath(void* argument)
{
    auto* state = static_cast<SHelperState*>(argument);
    const CDirectStart::SRequest& request = *StartOf(state).request;
    Call(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
    if (Call(SYS_getppid) != state->parent) {
        return Fail(state, EStep::Fork, -ESRCH);  // the helper is gone already
    }
    std::uint64_t none = 0;
    Call(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
    Call(SYS_setpgid, 0, 0);
    long result = rawcall::EnterGroups(request.call.groupFds);
    result = result < 0 ? result : Limit(RLIMIT_DATA, request.call.dataLimitBytes);
    result = result < 0 ? result : Limit(RLIMIT_FSIZE, request.call.fileLimitBytes);
    result = result < 0 ? result : DropCapabilities();
    if (result < 0) {
        return Fail(state, EStep::Limits, result);
    }
    if (request.landlockFd >= 0 && (result = Call(SYS_landlock_restrict_self, request.landlockFd, 0)) < 0) {
        return Fail(state, EStep::Landlock, result);
    }
    if (!StartOf(state).filtered && (result = rawcall::LoadFilter(request.syscallFilter)) < 0) {
        return Fail(state, EStep::SyscallFilter, result);
    }
    if ((result = PlaceStreams(request)) < 0) {
        return Fail(state, EStep::Fork, result);
    }
    if (request.call.trial) {
        return 0;
    }
    result = Call(SYS_execve, reinterpret_cast<long>(request.call.path), reinterpret_cast<long>(request.call.argv),
                  reinterpret_cast<long>(request.call.envp));
    return Fail(state, EStep::Exec, result);
}

// Reaps a child (waiting for one unless `options` has WNOHANG), keeping the
// peak resident memory of what it reaps in `peak`, and, when that is the
// program, its wait status and the peak in the block: answers what wait4
// answered.
ZOQ_CHILD_PATH long ReapChild(SHelperState* state, long program, int options, long* peak)
{
    int status = 0;
    rusage usage;
    usage.ru_maxrss = 0;  // the kernel fills the rest
    long reaped =
        Call(SYS_wait4, -1, reinterpret_cast<long>(&status), options | __WALL, reinterpret_cast<long>(&usage));
    if (reaped > 0) {
        *peak = usage.ru_maxrss > *peak ? usage.ru_maxrss : *peak;
    }
    if (reaped > 0 && reaped == program) {
        state->status = status;
        state->maxResidentKiB = *peak;
        state->ended.store(1);
    }
    return reaped;
}

// Waits for the program, reaping the namespace's orphans as they end.
ZOQ_CHILD_PATH void WaitForProgram(SHelperState* state, long program)
{
    long peak = 0;
    for (long reaped = 0; reaped != program && (reaped >= 0 || reaped == -EINTR);) {
        reaped = ReapChild(state, program, 0, &peak);
    }
}

// Waits for the program as its subreaper, reaping every orphan that comes
// back to the helper meanwhile; then ends every descendant left. A SIGTERM
// (the helper's parent-death signal, or the scanner's watchdog) ends them
// at once.
ZOQ_CHILD_PATH void AwaitAsSubreaper(SHelperState* state, long program)
{
    std::uint64_t awaited = std::uint64_t(1) << (SIGCHLD - 1) | std::uint64_t(1) << (SIGTERM - 1);
    long peak = 0;
    for (;;) {
        long reaped;
        while ((reaped = ReapChild(state, program, WNOHANG, &peak)) > 0 && reaped != program) {
        }
        if (reaped == program || reaped == -ECHILD ||
            Call(SYS_rt_sigtimedwait, reinterpret_cast<long>(&awaited), 0, 0, sizeof awaited) == SIGTERM) {
            break;
        }
    }
    CProcessTree::EndOwnDescendants();
}

// Whether the thread that started the helper has ended. The helper's
// parent-death signal, set just before, cannot fire for a parent that ended
// earlier, and being in a PID namespace of its own the helper cannot ask for
// its parent; but setsid, just before this, takes the lock under which the
// ending thread hands its children on (and sends their parent-death
// signals) and marks itself ended: so either the signal is sent, or the end
// is seen here.
ZOQ_CHILD_PATH bool ParentEnded(int parentFd)
{
    if (parentFd < 0) {
        return false;
    }
    pollfd parent{parentFd, POLLIN, 0};
    timespec now{0, 0};
    return Call(SYS_ppoll, reinterpret_cast<long>(&parent), 1, reinterpret_cast<long>(&now), 0, 0) > 0;
}

// Ties a helper, a host or a joiner to the thread that started it: its
// parent-death signal, a session of its own, and the check that the thread
// had not ended before (see ParentEnded). False when it had.
ZOQ_CHILD_PATH bool TieToThread(int parentFd, int deathSignal)
{
    Call(SYS_prctl, PR_SET_PDEATHSIG, deathSignal);
    Call(SYS_setsid);
    return !ParentEnded(parentFd);
}

ZOQ_CHILD_PATH void NoCoreFiles()
{
    rlimit noCore{0, 0};
    Call(SYS_prlimit64, 0, RLIMIT_CORE, reinterpret_cast<long>(&noCore), 0);
}

// The helper: PID 1 of the probe's namespace, or the probe's subreaper.
// A subreaper, which no PID namespace shields, keeps the signals it awaits
// blocked: the scanner's death (SIGTERM) ends the probe's processes too.
ZOQ_CHILD_PATH int HelperPath(void* argument)
{
    auto* state = static_cast<SHelperState*>(argument);
    const bool subreaper = StartOf(state).request->subreaper;
    PlainSignals();
    std::uint64_t awaited = std::uint64_t(1) << (SIGCHLD - 1) | std::uint64_t(1) << (SIGTERM - 1);
    Call(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(subreaper ? &awaited : nullptr), 0, sizeof awaited);
    if (!TieToThread(StartOf(state).parentFd, subreaper ? SIGTERM : SIGKILL)) {
        return kStartFailed;
    }
    NoCoreFiles();
    state->parent = static_cast<pid_t>(Call(SYS_getpid));
    long program = subreaper ? Call(SYS_prctl, PR_SET_CHILD_SUBREAPER, 1) : 0;
    if (program < 0) {
        Fail(state, EStep::ProbeNamespaces, program);
    } else if ((program = rawcall::Clone(ProgramPath, StackTop(state, kProgramStack), CLONE_VM | CLONE_VFORK | SIGCHLD,
                                         state, nullptr)) < 0) {
        Fail(state, EStep::Fork, program);
    }
    // From here the scanner thread runs again beside this helper.
    Tell(state,
         state->failedStep == static_cast<std::int32_t>(EStep::Ready) ? SHelperState::kRunning : SHelperState::kFailed);
    Call(SYS_futex, reinterpret_cast<long>(&state->start), FUTEX_WAKE, 1);
    if (program > 0 && subreaper) {
        AwaitAsSubreaper(state, program);
    } else if (program > 0) {
        WaitForProgram(state, program);
    }
    return 0;  // and the kernel ends everything left in the namespace
}

// The helper shares the scanner's descriptor table too, which it never
// changes: so it holds no copy of another probe's pipes, and costs no copy.
ZOQ_CHILD_PATH unsigned long HelperFlags(const CDirectStart::SRequest& request)
{
    return CLONE_VM | CLONE_FILES | (request.subreaper ? 0 : CLONE_NEWPID) | CLONE_CHILD_CLEARTID |
           (request.ownIpc ? CLONE_NEWIPC : 0);
}

// Starts the helper as the scanner thread's child, PID 1 of a PID namespace
// made here with unshare (a namespace joined with setns cannot be cloned
// into with a shared memory, one made with unshare can), its process
// descriptor in the scanner's table; answers what clone answered.
ZOQ_CHILD_PATH long StartNestedHelper(SHelperState* state)
{
    const unsigned long flags = CLONE_VM | CLONE_FILES | CLONE_PARENT | CLONE_CHILD_CLEARTID | CLONE_PIDFD |
                                (StartOf(state).request->ownIpc ? CLONE_NEWIPC : 0);
    long result = Call(SYS_unshare, CLONE_NEWPID);
    return result < 0 ? result
                      : rawcall::Clone(HelperPath, StackTop(state, kHelperStack), flags, state,
                                       reinterpret_cast<int*>(&state->start), &state->helperFd);
}

// Starts the helper as the scanner thread's child from one of the
// scanner's processes that are not the thread; answers what clone
// answered.
ZOQ_CHILD_PATH long StartSiblingHelper(SHelperState* state)
{
    long helper =
        rawcall::Clone(HelperPath, StackTop(state, kHelperStack), HelperFlags(*StartOf(state).request) | CLONE_PARENT,
                       state, reinterpret_cast<int*>(&state->start));
    state->helper = helper > 0 ? static_cast<pid_t>(helper) : -1;
    return helper;
}

// The nesting helper, inside the scan's PID namespace: starts the helper in
// a namespace of its own and ends.
ZOQ_CHILD_PATH int NestPath(void* argument)
{
    auto* state = static_cast<SHelperState*>(argument);
    long result = StartNestedHelper(state);
    return result < 0 ? Refuse(state, EStep::ProbeNamespaces, result) : 0;
}

// Joins the scan's namespaces that `request` names, the user namespace first
// (it gives the rights for the others), and takes the working folder;
// answers 0 or, with `step`, the failure.
ZOQ_CHILD_PATH long JoinNamespaces(const CDirectStart::SRequest& request, EStep* step)
{
    const struct {
        int fd;
        int type;
        EStep step;
    } joins[] = {{request.userFd, CLONE_NEWUSER, EStep::UserNamespace},
                 {request.netFd, CLONE_NEWNET, EStep::NetNamespace},
                 {request.ipcFd, CLONE_NEWIPC, EStep::ProbeNamespaces},
                 {request.pidFd, CLONE_NEWPID, EStep::ProbeNamespaces},
                 {request.mountFd, CLONE_NEWNS, EStep::ProbeNamespaces}};
    for (const auto& join : joins) {
        long result = join.fd >= 0 ? Call(SYS_setns, join.fd, join.type) : 0;
        if (result < 0) {
            *step = join.step;
            return result;
        }
    }
    if (request.folder != nullptr) {
        Call(SYS_chdir, reinterpret_cast<long>(request.folder));  // where it is not there, the root
    }
    return 0;
}

// The outer helper: joins the scan's namespaces, then starts the helper as
// a child of the scanner thread and ends. The scanner thread waits in clone
// meanwhile.
ZOQ_CHILD_PATH int OuterPath(void* argument)
{
    auto* state = static_cast<SHelperState*>(argument);
    const CDirectStart::SRequest& request = *StartOf(state).request;
    EStep step = EStep::Ready;
    if (long result = JoinNamespaces(request, &step); result < 0) {
        return Refuse(state, step, result);
    }
    if (request.pidFd >= 0) {
        long nest = rawcall::Clone(NestPath, StackTop(state, kNestStack),
                                   CLONE_VM | CLONE_VFORK | CLONE_PARENT | CLONE_FILES, state, nullptr);
        if (nest < 0) {
            return Refuse(state, EStep::Fork, nest);
        }
        state->nest = static_cast<pid_t>(nest);
        return 0;
    }
    long helper = StartSiblingHelper(state);
    return helper < 0 ? Refuse(state, EStep::ProbeNamespaces, helper) : 0;
}

// A worker's host: PID 1 of a PID namespace that lasts as long as the
// worker, not as one probe, in namespace mode (made by the worker's joiner
// inside the scan's namespaces where they are joined). It starts each of the worker's
// probes as the helper would, and once the program has ended and been
// reaped it kills every other process of the namespace (kill(-1), which
// reaches them all but itself, however they detached) and reaps them, so
// that the next probe finds the namespace as empty as a new one: a probe
// costs no helper and no namespace made and torn down. A probe that must be
// ended before its time kills the host, and so its namespace, as it would a
// helper; the next probe makes a new host.
enum EHostWord : std::int32_t {
    kHostGone = 0,    // the host ended (written by the kernel: CLONE_CHILD_CLEARTID)
    kHostIdle = 1,    // waiting for a probe
    kHostAsked = 2,   // a probe to start
    kHostRunning = 3  // its program runs
};

struct SHostBlock {
    std::atomic<std::int32_t> word{kHostGone};
    SHelperState* job = nullptr;  // the probe asked for, until the host is idle again
    int parentFd = -1;            // the thread's process descriptor
    // Where a joiner makes the host: the request whose namespaces it joined,
    // and what its clone gave (the host's pid as the joiner numbers it, or
    // -errno; its process descriptor, in the scanner's table).
    const CDirectStart::SRequest* request = nullptr;
    long made = 0;
    int pidFd = -1;
};

constexpr size_t kHostRegion = kPage + (kPage + kStack);  // MapStacks(1)

ZOQ_CHILD_PATH void SetHostWord(SHostBlock* block, EHostWord word)
{
    block->word.store(word);
    Call(SYS_futex, reinterpret_cast<long>(&block->word), FUTEX_WAKE, 1);
}

// Kills every process of the namespace but the host, and reaps them all.
ZOQ_CHILD_PATH void EmptyNamespace()
{
    Call(SYS_kill, -1, SIGKILL);
    for (long reaped = 0; reaped != -ECHILD;) {
        reaped = Call(SYS_wait4, -1, 0, __WALL, 0);
    }
}

// Starts the probe of `state` as the helper does, waits for it, and empties
// the namespace; the host is then idle again.
ZOQ_CHILD_PATH void HostProbe(SHostBlock* block, SHelperState* state)
{
    state->parent = 1;
    long program = rawcall::Clone(ProgramPath, StackTop(state, kProgramStack),
                                  CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, state, nullptr, &state->programFd);
    if (program < 0) {
        Fail(state, EStep::Fork, program);
    }
    if (program < 0 || state->failedStep != static_cast<std::int32_t>(EStep::Ready)) {
        EmptyNamespace();  // the program, ended before its exec, among them
        state->outcome = SHelperState::kFailed;
        SetHostWord(block, kHostIdle);
        return;
    }
    state->outcome = SHelperState::kRunning;
    SetHostWord(block, kHostRunning);
    WaitForProgram(state, program);
    EmptyNamespace();
    SetHostWord(block, kHostIdle);
}

ZOQ_CHILD_PATH void* HostStackTop(SHostBlock* block)
{
    return reinterpret_cast<char*>(block) + kHostRegion;
}

ZOQ_CHILD_PATH int HostPath(void* argument)
{
    auto* block = static_cast<SHostBlock*>(argument);
    PlainSignals();
    if (!TieToThread(block->parentFd, SIGKILL)) {
        return kStartFailed;
    }
    NoCoreFiles();
    for (;;) {
        while (block->word.load() == kHostIdle) {
            Call(SYS_futex, reinterpret_cast<long>(&block->word), FUTEX_WAIT, kHostIdle, 0);
        }
        HostProbe(block, block->job);
    }
}

// The joiner's word: the kernel clears it (CLONE_CHILD_CLEARTID) and wakes
// its waiters when the joiner ends.
enum EJoinerWord : std::int32_t {
    kJoinerGone = 0,
    kJoinerIdle = 1,
    kJoinerAsked = 2
};

// What a thread's joiner shares with that thread, at the start of the
// joiner's region, before its two stacks (the outer one's and its own).
struct SJoinerBlock {
    std::atomic<std::int32_t> word{kJoinerGone};
    SHelperState* job = nullptr;                      // the probe to start, while asked
    SHostBlock* host = nullptr;                       // or the host to make
    const CDirectStart::SRequest* joining = nullptr;  // what to join, while it starts
    int parentFd = -1;                                // the thread's process descriptor
    int pidFd = -1;                                   // the joiner's, in the scanner's table
};

constexpr size_t kJoinerRegion = kPage + 2 * (kPage + kStack);  // MapStacks(2)

ZOQ_CHILD_PATH void* JoinerStack(SJoinerBlock* block, int stack)
{
    return reinterpret_cast<char*>(block) + kPage + (stack + 1) * (kPage + kStack);
}

// The joiner starts the helper as the outer helper would, from inside the
// scan's namespaces; where the scan's PID namespace is joined, it makes the
// probe's with unshare as the nesting helper does, after going back to the
// scan's (the namespace made for the last probe is that of its children).
ZOQ_CHILD_PATH void JoinerStartHelper(SHelperState* state)
{
    const int scanPidFd = StartOf(state).request->pidFd;
    long result;
    if (scanPidFd >= 0) {
        result = Call(SYS_setns, scanPidFd, CLONE_NEWPID);
        result = result < 0 ? result : StartNestedHelper(state);
    } else {
        result = StartSiblingHelper(state);
    }
    if (result < 0) {
        Refuse(state, EStep::ProbeNamespaces, result);
    }
}

// The joiner makes a thread's host as it starts a helper, as a child of
// the scanner thread, PID 1 of a new PID namespace (inside the scan's,
// where that is joined).
ZOQ_CHILD_PATH void JoinerStartHost(SHostBlock* host)
{
    const CDirectStart::SRequest& request = *host->request;
    unsigned long flags = CLONE_VM | CLONE_FILES | CLONE_PARENT | CLONE_CHILD_CLEARTID | CLONE_PIDFD;
    long result = 0;
    if (request.pidFd >= 0) {
        result = Call(SYS_setns, request.pidFd, CLONE_NEWPID);
        result = result < 0 ? result : Call(SYS_unshare, CLONE_NEWPID);
    } else {
        flags |= CLONE_NEWPID;
    }
    host->made = result < 0 ? result
                            : rawcall::Clone(HostPath, HostStackTop(host), flags, host,
                                             reinterpret_cast<int*>(&host->word), &host->pidFd);
}

// The joiner, in the scan's namespaces (in its PID namespace where one is
// joined), a child of the scanner thread: starts each probe it is asked
// for, until it is killed or its thread ends (parent-death signal, set
// race-free as the helper sets it). Every signal stays blocked.
ZOQ_CHILD_PATH int JoinerPath(void* argument)
{
    auto* block = static_cast<SJoinerBlock*>(argument);
    if (!TieToThread(block->parentFd, SIGKILL)) {
        return kStartFailed;
    }
    for (;;) {
        while (block->word.load() == kJoinerIdle) {
            Call(SYS_futex, reinterpret_cast<long>(&block->word), FUTEX_WAIT, kJoinerIdle, 0);
        }
        if (block->host != nullptr) {
            JoinerStartHost(block->host);
        } else {
            JoinerStartHelper(block->job);
        }
        block->word.store(kJoinerIdle);
        Call(SYS_futex, reinterpret_cast<long>(&block->word), FUTEX_WAKE, 1);
    }
}

// The joiner's first process: joins the namespaces, starts the joiner as a
// child of the scanner thread and ends, as the outer helper does.
ZOQ_CHILD_PATH int JoinerOuterPath(void* argument)
{
    auto* block = static_cast<SJoinerBlock*>(argument);
    EStep ignored = EStep::Ready;
    // The filter is taken once here, where the joins gave the right to set
    // it, and its children inherit it: its preparation costs each probe's
    // start nothing. The joiner itself needs none of what it refuses.
    if (JoinNamespaces(*block->joining, &ignored) < 0 || rawcall::LoadFilter(block->joining->syscallFilter) < 0) {
        return kStartFailed;
    }
    long joiner = rawcall::Clone(JoinerPath, JoinerStack(block, 1),
                                 CLONE_VM | CLONE_FILES | CLONE_PARENT | CLONE_CHILD_CLEARTID | CLONE_PIDFD, block,
                                 reinterpret_cast<int*>(&block->word), &block->pidFd);
    return joiner < 0 ? kStartFailed : 0;
}

// Reaps the child `pid`: its wait status (0 where it cannot be had).
int Reaped(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, __WALL) < 0 && errno == EINTR) {
    }
    return status;
}

// Kills the child whose process descriptor is `pidFd` and reaps it.
void KillAndReap(int pidFd)
{
    syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0);
    siginfo_t ignored{};
    while (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidFd), &ignored, WEXITED | __WALL) < 0 &&
           errno == EINTR) {
    }
}

// What a joiner or a host was made for: the launcher's preparation
// (SRequest::joiner; 0 for nothing), the namespaces as the request named
// them, the working folder and the system call filter.
struct SMadeFor {
    using SJoined = std::array<int, 5>;
    std::uint64_t generation = 0;
    SJoined joined = {-1, -1, -1, -1, -1};
    std::string folder;
    const sock_fprog* filter = nullptr;

    static SJoined Asked(const CDirectStart::SRequest& request)
    {
        return {request.userFd, request.netFd, request.ipcFd, request.pidFd, request.mountFd};
    }

    bool Serves(const CDirectStart::SRequest& request) const
    {
        return generation != 0 && generation == request.joiner && joined == Asked(request) &&
               filter == request.syscallFilter &&
               (request.folder == nullptr ? folder.empty() : folder == request.folder);
    }

    void Take(const CDirectStart::SRequest& request)
    {
        joined = Asked(request);
        generation = request.joiner;
        folder = request.folder != nullptr ? request.folder : "";
        filter = request.syscallFilter;
    }
};

// The calling thread's joiner: a process of the scanner's that has joined
// the scan's namespaces once, for the requests of one launcher's preparation
// (SRequest::joiner) that name the same namespaces, and starts the helper of
// each of their probes from there: so a probe costs no outer helper (its
// joins, its fork and its end), nor a nesting helper. It shares the
// scanner's memory and descriptor table, runs only raw system calls, and is
// ended when its thread ends (or dies with it), when another preparation's
// probe comes, or by EndJoiner. Used by its thread alone; a forked copy
// leaves it alone.
class CJoiner {
public:
    ~CJoiner()
    {
        if (owner == gettid()) {
            Stop();
            munmap(block, kJoinerRegion);
        }
    }

    // Asks the joiner (made first where needed) to start the helper of
    // `state`; false where no joiner can be had (nothing was started).
    bool Ask(const CDirectStart::SRequest& request, SHelperState* state)
    {
        if (!Ensure(request)) {
            return false;
        }
        block->host = nullptr;
        block->job = state;
        block->word.store(kJoinerAsked);
        Call(SYS_futex, reinterpret_cast<long>(&block->word), FUTEX_WAKE, 1);
        return true;
    }

    // Has the joiner (made first where needed) make `host` and waits until
    // it did; false where no joiner could be had or it ended first.
    bool MakeHost(const CDirectStart::SRequest& request, SHostBlock* host)
    {
        if (!Ensure(request)) {
            return false;
        }
        block->host = host;
        block->word.store(kJoinerAsked);
        Call(SYS_futex, reinterpret_cast<long>(&block->word), FUTEX_WAKE, 1);
        bool done = AwaitDone();
        block->host = nullptr;
        return done;
    }

    // Waits until the joiner has done what it was asked; false where it
    // ended first.
    bool AwaitDone()
    {
        while (block->word.load() == kJoinerAsked) {
            Call(SYS_futex, reinterpret_cast<long>(&block->word), FUTEX_WAIT, kJoinerAsked, 0);
        }
        return block->word.load() == kJoinerIdle;
    }

    // Ends the joiner and reaps it.
    void Stop()
    {
        if (owner != gettid() || block == nullptr) {
            return;
        }
        if (block->pidFd >= 0) {
            KillAndReap(block->pidFd);
            close(block->pidFd);
            block->pidFd = -1;
        }
        block->word.store(kJoinerGone);
        made = SMadeFor();
    }

private:
    bool Serves(const CDirectStart::SRequest& request) const
    {
        return block != nullptr && block->word.load() != kJoinerGone && made.Serves(request);
    }

    bool Ensure(const CDirectStart::SRequest& request)
    {
        if (owner != gettid()) {
            block = nullptr;  // a forked copy's: its joiner is the parent's
            owner = gettid();
            made = SMadeFor();
        }
        if (Serves(request)) {
            return true;
        }
        Stop();
        if (block == nullptr && (block = MakeBlock()) == nullptr) {
            return false;
        }
        block->joining = &request;
        block->parentFd = tThreadFd.Get();
        block->word.store(kJoinerIdle);
        long outer = rawcall::Clone(JoinerOuterPath, JoinerStack(block, 0),
                                    CLONE_VM | CLONE_VFORK | CLONE_FILES | SIGCHLD, block, nullptr);
        const int status = outer > 0 ? Reaped(static_cast<pid_t>(outer)) : 0;
        if (outer <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || block->pidFd < 0) {
            Stop();
            return false;
        }
        made.Take(request);
        return true;
    }

    static SJoinerBlock* MakeBlock()
    {
        char* region = MapStacks(2);
        return region != nullptr ? new (region) SJoinerBlock() : nullptr;
    }

    SJoinerBlock* block = nullptr;
    pid_t owner = -1;
    SMadeFor made;  // its filter is built once per scan
};

thread_local CJoiner tJoiner;

bool NeedsOuterHelper(const CDirectStart::SRequest& request);
pid_t PidOf(int pidFd);

// The calling thread's host (see HostPath), made on its first probe that
// can have one and kept for the requests of the same launcher's preparation
// (SRequest::joiner) that name the same namespaces. Used by its thread
// alone; a forked copy leaves it alone.
class CHost {
public:
    ~CHost()
    {
        if (owner == gettid()) {
            Stop();
            munmap(block, kHostRegion);
        }
    }

    static bool Serves(const CDirectStart::SRequest& request)
    {
        return !request.ownIpc && !request.subreaper && request.joiner != 0;
    }

    // Starts the probe of `state` on the host (made first where needed):
    // answers the host's pid once the program runs, or -1 with the block
    // telling why (everything reaped); 0 where no host can be had.
    pid_t Start(const CDirectStart::SRequest& request, SHelperState* state)
    {
        if (!Ensure(request)) {
            return 0;
        }
        {
            CAllSignalsBlocked blocked;
            block->job = state;
            SetHostWord(block, kHostAsked);
            while (block->word.load() == kHostAsked) {
                Call(SYS_futex, reinterpret_cast<long>(&block->word), FUTEX_WAIT, kHostAsked, 0);
            }
        }
        // A program that ran may have ended already, and its host emptied
        // the namespace or been killed since: Reap tells which.
        if (state->outcome == SHelperState::kRunning) {
            return pid;
        }
        if (block->word.load() == kHostGone) {
            Stop();
        }
        if (state->programFd >= 0) {
            close(state->programFd);
            state->programFd = -1;
        }
        return -1;
    }

    // Waits until the host has emptied the namespace after the probe of
    // `state`, or has ended (killed with it): answers the program's wait
    // status, SIGKILL where the host ended before the program.
    int Reap(SHelperState* state)
    {
        while (block->word.load() == kHostRunning) {
            Call(SYS_futex, reinterpret_cast<long>(&block->word), FUTEX_WAIT, kHostRunning, 0);
        }
        bool gone = block->word.load() == kHostGone;
        if (gone) {
            Stop();
        }
        close(state->programFd);
        state->programFd = -1;
        return state->ended.load() != 0 ? state->status : (gone ? SIGKILL : 0);
    }

    // Ends the host and reaps it.
    void Stop()
    {
        if (owner != gettid() || pid <= 0) {
            return;
        }
        kill(pid, SIGKILL);
        Reaped(pid);
        pid = -1;
        block->word.store(kHostGone);
        made = SMadeFor();
    }

private:
    bool Ensure(const CDirectStart::SRequest& request)
    {
        if (owner != gettid()) {
            block = nullptr;  // a forked copy's: its host is the parent's
            owner = gettid();
            pid = -1;
            made = SMadeFor();
        }
        if (pid > 0 && block->word.load() == kHostIdle && made.Serves(request)) {
            return true;
        }
        Stop();
        if (block == nullptr && (block = MakeBlock()) == nullptr) {
            return false;
        }
        block->parentFd = tThreadFd.Get();
        block->word.store(kHostIdle);
        if (!(NeedsOuterHelper(request) ? MakeJoined(request) : MakeHere())) {
            block->word.store(kHostGone);
            return false;
        }
        made.Take(request);
        return true;
    }

    // Makes the host as the scanner thread's child, from inside the scan's
    // namespaces through the thread's joiner.
    bool MakeJoined(const CDirectStart::SRequest& request)
    {
        block->request = &request;
        block->made = 0;
        block->pidFd = -1;
        bool asked = tJoiner.MakeHost(request, block);
        block->request = nullptr;
        if (block->pidFd >= 0) {
            pid = request.pidFd >= 0 ? PidOf(block->pidFd) : static_cast<pid_t>(block->made);
            if (pid <= 0 && block->made > 0) {
                KillAndReap(block->pidFd);
            }
            close(block->pidFd);
            block->pidFd = -1;
        }
        return asked && block->made > 0 && pid > 0;
    }

    bool MakeHere()
    {
        CAllSignalsBlocked blocked;
        long made = rawcall::Clone(HostPath, HostStackTop(block),
                                   CLONE_VM | CLONE_FILES | CLONE_NEWPID | CLONE_CHILD_CLEARTID | SIGCHLD, block,
                                   reinterpret_cast<int*>(&block->word));
        pid = made > 0 ? static_cast<pid_t>(made) : -1;
        return made > 0;
    }

    static SHostBlock* MakeBlock()
    {
        char* region = MapStacks(1);
        return region != nullptr ? new (region) SHostBlock() : nullptr;
    }

    SHostBlock* block = nullptr;
    pid_t owner = -1;
    pid_t pid = -1;
    SMadeFor made;  // its filter is its joiner's
};

thread_local CHost tHost;

// Starts the helper through the calling thread's joiner, under whose system
// call filter it starts; false where there is none to be had (nothing was
// started), else true with the block telling how it went so far.
bool LaunchJoined(const CDirectStart::SRequest& request, SStart* start, SHelperState* state)
{
    start->filtered = true;
    if (request.joiner == 0 || !tJoiner.Ask(request, state)) {
        start->filtered = false;
        return false;
    }
    if (!tJoiner.AwaitDone() && state->helper <= 0 && state->helperFd < 0 && state->outcome == SHelperState::kUntold) {
        Refuse(state, EStep::Fork, -ECHILD);  // the joiner ended before it started the helper
    }
    return true;
}

bool NeedsOuterHelper(const CDirectStart::SRequest& request)
{
    return request.userFd >= 0 || request.netFd >= 0 || request.ipcFd >= 0 || request.pidFd >= 0 ||
           request.mountFd >= 0;
}

// The pid a process descriptor stands for, as this process's PID namespace
// numbers it; -1 when it cannot be told.
pid_t PidOf(int pidFd)
{
    std::string path = "/proc/self/fdinfo/" + std::to_string(pidFd);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char text[1024];
    ssize_t size = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) {
        close(fd);
    }
    text[size > 0 ? size : 0] = '\0';
    const char* line = strstr(text, "\nPid:");
    return line != nullptr ? static_cast<pid_t>(strtol(line + 5, nullptr, 10)) : -1;
}

// Takes the helper that the nesting helper started: its pid from its
// process descriptor; one whose pid cannot be told is ended and reaped.
void TakeNestedHelper(SHelperState* state)
{
    if (state->nest > 0) {
        Reaped(state->nest);
    }
    if (state->helperFd < 0) {
        return;
    }
    state->helper = PidOf(state->helperFd);
    if (state->helper <= 0) {
        KillAndReap(state->helperFd);
        Refuse(state, EStep::Fork, -ESRCH);
    }
    close(state->helperFd);
    state->helperFd = -1;
}

// Starts the helper, through the outer helper where namespaces must be
// joined; answers false with the block telling why not.
bool Launch(const CDirectStart::SRequest& request, SStart* start, SHelperState* state)
{
    CAllSignalsBlocked blocked;
    if (NeedsOuterHelper(request) && LaunchJoined(request, start, state)) {
        TakeNestedHelper(state);
    } else if (NeedsOuterHelper(request)) {
        // The helpers share the scanner's descriptor table, where the
        // nesting one leaves the helper's process descriptor.
        long outer = rawcall::Clone(OuterPath, StackTop(state, kOuterStack),
                                    CLONE_VM | CLONE_VFORK | CLONE_FILES | SIGCHLD, state, nullptr);
        if (outer > 0) {
            Reaped(static_cast<pid_t>(outer));
            TakeNestedHelper(state);
        } else {
            Refuse(state, EStep::Fork, outer);
        }
    } else {
        long helper = rawcall::Clone(HelperPath, StackTop(state, kHelperStack), HelperFlags(request) | SIGCHLD, state,
                                     reinterpret_cast<int*>(&state->start));
        if (helper > 0) {
            state->helper = static_cast<pid_t>(helper);
        } else {
            Refuse(state, EStep::ProbeNamespaces, helper);
        }
    }
    return state->helper > 0;
}

// Waits until the helper has told how the start went, or has ended
// without a word.
std::int32_t AwaitStart(SHelperState* state)
{
    while (state->start.load() == SHelperState::kStarting) {
        Call(SYS_futex, reinterpret_cast<long>(&state->start), FUTEX_WAIT, SHelperState::kStarting, 0);
    }
    return state->outcome;
}

}  // namespace

pid_t CDirectStart::Start(const SRequest& request, SHelperState** stateOut, SInitReport* report)
{
    SHelperState* state = tRegions.Take();
    if (state == nullptr) {
        *report = SInitReport{EStep::Fork, errno};
        return -1;
    }
    SStart start{&request, tThreadFd.Get()};
    state->request = &start;
    // A host made by the joiner runs under the joiner's system call filter.
    start.filtered = CHost::Serves(request) && NeedsOuterHelper(request);
    pid_t hosted = CHost::Serves(request) ? tHost.Start(request, state) : 0;
    start.filtered = hosted != 0 && start.filtered;
    if (hosted != 0) {
        state->request = nullptr;
        if (hosted > 0) {
            *stateOut = state;
            return hosted;
        }
        *report = SInitReport{static_cast<EStep>(state->failedStep), state->error};
        if (report->step == EStep::Ready) {
            *report = SInitReport{EStep::Fork, ECHILD};
        }
        tRegions.Give(state);
        return -1;
    }
    std::int32_t told = Launch(request, &start, state) ? AwaitStart(state) : state->outcome;
    state->request = nullptr;
    if (told == SHelperState::kRunning) {
        *stateOut = state;
        return state->helper;
    }
    // Failed without a step: a helper that ended before it could tell.
    *report = SInitReport{static_cast<EStep>(state->failedStep), state->error};
    if (told != SHelperState::kFailed || report->step == EStep::Ready) {
        *report = SInitReport{EStep::Fork, ECHILD};
    }
    if (state->helper > 0) {
        Reaped(state->helper);
    }
    tRegions.Give(state);
    return -1;
}

void CDirectStart::EndJoiner()
{
    tJoiner.Stop();
    tHost.Stop();
}

int CDirectStart::Reap(pid_t helper, SHelperState* state, long* maxResidentKiB)
{
    int status = state->programFd >= 0 ? tHost.Reap(state) : Reaped(helper);
    // The helper's own peak is the scanner's: its memory is the scanner's.
    *maxResidentKiB = 0;
    if (state->ended.load() != 0) {
        status = state->status;
        *maxResidentKiB = static_cast<long>(state->maxResidentKiB);
    }
    tRegions.Give(state);
    return status;
}

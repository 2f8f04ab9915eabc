#include "scanner/contain/CCloneSpawn.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "scanner/contain/RawChildSteps.h"
#include "scanner/contain/RawSystemCall.h"

namespace {

// The child's stack: one per thread, made on its first start and kept until
// the thread ends. A page at its low end stays inaccessible, so that an
// overflow faults instead of writing into the caller's memory.
class CChildStack {
public:
    static constexpr size_t kSize = size_t(64) << 10;
    static constexpr size_t kGuard = 4096;

    ~CChildStack()
    {
        if (base != nullptr) {
            munmap(base, kSize);
        }
    }

    // The top of the stack (stacks grow down here), or null.
    void* Top()
    {
        if (base == nullptr) {
            void* memory = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
            if (memory == MAP_FAILED) {
                return nullptr;
            }
            mprotect(memory, kGuard, PROT_NONE);
            base = static_cast<char*>(memory);
        }
        return base + kSize;
    }

private:
    char* base = nullptr;
};

thread_local CChildStack tStack;

struct SChild {
    const CCloneSpawn::SRequest* request;
    pid_t parent;
    int error;  // written by the child, read by the parent once clone returned
};

// The child's path carries no instrumentation (RawSystemCall.h) and calls
// the kernel directly, not the C library's wrappers that a sanitizer
// intercepts; the wrapper's errno, in the waiting thread's storage, is read
// only once clone has returned.
ZOQ_CHILD_PATH bool PlaceFd(int from, int to)
{
    if (from == to) {
        return syscall(SYS_fcntl, to, F_SETFD, 0) == 0;
    }
    return from < 0 ? syscall(SYS_close, to) == 0 || errno == EBADF : syscall(SYS_dup3, from, to, 0) == to;
}

ZOQ_CHILD_PATH int ChildPath(void* argument)
{
    auto* child = static_cast<SChild*>(argument);
    const CCloneSpawn::SRequest& request = *child->request;
    rlimit noCore{0, 0};
    bool ready = rawcall::EnterGroups(request.call.groupFds) == 0 && syscall(SYS_setsid) >= 0 &&
                 syscall(SYS_prctl, PR_SET_PDEATHSIG, request.deathSignal, 0, 0, 0) == 0 &&
                 syscall(SYS_getppid) == child->parent &&
                 syscall(SYS_prlimit64, 0, RLIMIT_CORE, &noCore, nullptr) == 0 &&
                 rawcall::Limit(RLIMIT_DATA, request.call.dataLimitBytes) == 0 &&
                 rawcall::Limit(RLIMIT_FSIZE, request.call.fileLimitBytes) == 0;
    // 3 first: the report pipe may sit anywhere below 6.
    for (int i = 0; ready && i < 3; ++i) {
        ready = PlaceFd(request.fds[i], 3 + i);
    }
    const int streams[3] = {request.call.nullFd,
                            request.call.outputFd >= 0 ? request.call.outputFd : request.call.nullFd,
                            request.call.errorFd >= 0 ? request.call.errorFd : request.call.nullFd};
    for (int to = 0; ready && to < 3; ++to) {
        ready = PlaceFd(streams[to], to);
    }
    for (int i = 0; ready && i < 2; ++i) {
        ready = PlaceFd(request.call.files[i], 6 + i);
    }
    if (ready) {
        syscall(SYS_close_range, 8U, ~0U, CLOSE_RANGE_CLOEXEC);
        if (request.plainSignals) {
            rawcall::PlainSignals();
        }
        if (request.call.trial) {
            syscall(SYS_exit_group, 0);
        }
        syscall(SYS_execve, request.call.path, request.call.argv, request.call.envp);
    }
    child->error = errno != 0 ? errno : ESRCH;
    syscall(SYS_exit_group, 127);
    return 127;
}

}  // namespace

pid_t CCloneSpawn::Spawn(const SRequest& request, int* error)
{
    void* stack = tStack.Top();
    if (stack == nullptr) {
        *error = errno;
        return -1;
    }
    SChild child{&request, getpid(), 0};
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t pid = clone(ChildPath, stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &child);
    int cloneError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        *error = cloneError;
        return -1;
    }
    if (child.error != 0) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        *error = child.error;
        return -1;
    }
    return pid;
}

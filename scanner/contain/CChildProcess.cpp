#include "scanner/contain/CChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "scanner/contain/CInterrupts.h"
#include "scanner/contain/CProbeLauncher.h"
#include "scanner/contain/CWatchdog.h"

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Reaps `child`; answers its wait status and, in `maxResidentKiB`, the peak
// resident memory of it and everything it waited for.
int Reap(pid_t child, long* maxResidentKiB)
{
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    *maxResidentKiB = usage.ru_maxrss;
    return status;
}

}  // namespace

CChildProcess::SOutcome CChildProcess::Run(const CProbeLauncher& launcher, const std::vector<std::string>& argv,
                                           const std::filesystem::path& scratch, std::chrono::milliseconds limit)
{
    auto start = Clock::now();
    std::string error;
    // No interrupt may run between the start and the registration.
    sigset_t previous = CInterrupts::BlockAll();
    SProbeHandle child = launcher.Start(argv, scratch, &error);
    int slot = -1;
    if (child.Started()) {
        CWatchdog::Watch(child);
        slot = CInterrupts::Register(child);
    }
    CInterrupts::RestoreMask(previous);
    if (!child.Started()) {
        SOutcome outcome;
        outcome.error = error;
        outcome.duration = Since(start);
        return outcome;
    }
    bool ended = WaitForEnd(child.pid, start + limit);
    if (ended) {
        CProbeLauncher::Finish(child);
    } else {
        CProbeLauncher::Kill(child);
    }
    CInterrupts::Release(slot);
    CWatchdog::Forget(child);
    long maxResidentKiB = 0;
    int status = Reap(child.pid, &maxResidentKiB);
    // An interrupted probe was killed; what that says is dropped by the scan.
    SOutcome outcome = OutcomeOf(status, ended || CInterrupts::Interrupted());
    outcome.duration = Since(start);
    outcome.reachedMemoryLimit = launcher.ReachedMemoryLimit(maxResidentKiB);
    return outcome;
}

// Waits until the child has ended (leaving it unreaped), the deadline has
// passed or the scan is interrupted; answers whether it ended.
bool CChildProcess::WaitForEnd(pid_t child, Clock::time_point deadline)
{
    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    while (!ended && !CInterrupts::Interrupted()) {
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            break;
        }
        if (pidFd >= 0) {
            // Woken early by an interrupt's signal, or by the probe's end
            // when the handler has killed it.
            pollfd watch{pidFd, POLLIN, 0};
            int ready = poll(&watch, 1, static_cast<int>(std::min<long long>(remaining.count(), 1 << 30)));
            ended = ready > 0;
            if (ready < 0 && errno != EINTR) {
                close(pidFd);
                pidFd = -1;
            }
            continue;
        }
        // Without process descriptors, look every few milliseconds.
        siginfo_t info{};
        ended =
            waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
        if (!ended) {
            std::this_thread::sleep_for(std::min(remaining, std::chrono::milliseconds(5)));
        }
    }
    if (pidFd >= 0) {
        close(pidFd);
    }
    return ended;
}

CChildProcess::SOutcome CChildProcess::OutcomeOf(int status, bool ended)
{
    SOutcome outcome;
    if (!ended) {
        outcome.end = SOutcome::End::TimedOut;
    } else if (WIFEXITED(status)) {
        outcome.end = SOutcome::End::Exited;
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.end = SOutcome::End::Signaled;
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

std::string CChildProcess::SignalName(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

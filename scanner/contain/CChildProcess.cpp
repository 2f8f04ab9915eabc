#include "scanner/contain/CChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "scanner/contain/CInterrupts.h"
#include "scanner/contain/CProbeLauncher.h"
#include "scanner/contain/CStreamTail.h"
#include "scanner/contain/CWatchdog.h"

namespace {

using Clock = std::chrono::steady_clock;

// The most that is read of a stream at one time: while the probe runs, so
// that its end and its time limit are still seen while it writes without
// pause; once it has ended, what the pipe still holds, but not what a
// process that outlived the probe (without containment) goes on writing.
constexpr size_t kReadAtOnce = size_t(1) << 20;

// Where the probe's ends of its pipes are kept: above what the start
// places (see SProbeStreams).
constexpr int kHighFd = 10;

std::chrono::milliseconds Since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// A pipe for one of the probe's streams: answers the read end and sets
// `writeFd`, or -1 for both (the stream then goes to the null device).
int OpenStream(int* writeFd)
{
    int ends[2];
    *writeFd = -1;
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    *writeFd = fcntl(ends[1], F_DUPFD_CLOEXEC, kHighFd);
    close(ends[1]);
    if (*writeFd < 0) {
        close(ends[0]);
        return -1;
    }
    return ends[0];
}

void CloseFd(int fd)
{
    if (fd >= 0) {
        close(fd);
    }
}

}  // namespace

CChildProcess::SOutcome CChildProcess::Run(const CProbeLauncher& launcher, const std::vector<std::string>& argv,
                                           const std::filesystem::path& scratch, std::chrono::milliseconds limit,
                                           const Files& files)
{
    auto start = Clock::now();
    std::string error;
    SProbeStreams streams;
    std::copy(files.begin(), files.end(), streams.files);
    CStreamTail output(OpenStream(&streams.output));
    CStreamTail errors(OpenStream(&streams.error));
    CProbeGroup group;
    bool grouped = launcher.MakeGroup(&group, &error);
    // No interrupt may run between the start and the registration.
    sigset_t previous = CInterrupts::BlockAll();
    SProbeHandle child = grouped ? launcher.Start(argv, scratch, streams, group, &error) : SProbeHandle();
    int slot = -1;
    if (child.Started()) {
        CWatchdog::Watch(child);
        slot = CInterrupts::Register(child);
    }
    CInterrupts::RestoreMask(previous);
    CloseFd(streams.output);
    CloseFd(streams.error);
    if (!child.Started()) {
        launcher.GiveBackGroup(std::move(group));
        SOutcome outcome;
        outcome.error = error;
        outcome.duration = Since(start);
        return outcome;
    }
    CStreamTail* tails[2] = {&output, &errors};
    bool ended = WaitForEnd(child, start + limit, tails);
    if (ended) {
        CProbeLauncher::Finish(child);
    } else {
        CProbeLauncher::Kill(child);
    }
    CInterrupts::Release(slot);
    CWatchdog::Forget(child);
    long maxResidentKiB = 0;
    int status = CProbeLauncher::Reap(child, &maxResidentKiB);
    // An interrupted probe was killed; what that says is dropped by the scan.
    SOutcome outcome = OutcomeOf(status, ended || CInterrupts::Interrupted());
    outcome.duration = Since(start);
    outcome.reachedMemoryLimit = group.Holds() ? group.ReachedLimit() : launcher.ReachedMemoryLimit(maxResidentKiB);
    launcher.GiveBackGroup(std::move(group));
    for (CStreamTail* tail : tails) {
        tail->ReadAvailable(kReadAtOnce);
    }
    outcome.standardOutput = output.Tail();
    outcome.standardError = errors.Tail();
    return outcome;
}

// Waits until the child has ended (leaving it unreaped), the deadline has
// passed or the scan is interrupted, reading its streams meanwhile; answers
// whether it ended.
bool CChildProcess::WaitForEnd(const SProbeHandle& probe, Clock::time_point deadline, CStreamTail* tails[2])
{
    const pid_t child = probe.pid;
    int pidFd = CProbeLauncher::EndDescriptor(probe);
    bool ended = false;
    while (!ended && !CInterrupts::Interrupted()) {
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            break;
        }
        // Woken early by an interrupt's signal, by output, or by the probe's
        // end (also when the handler has killed it); without a process
        // descriptor, look every few milliseconds.
        pollfd watch[3] = {{pidFd, POLLIN, 0}, {tails[0]->Fd(), POLLIN, 0}, {tails[1]->Fd(), POLLIN, 0}};
        long long wait = std::min<long long>(remaining.count(), pidFd >= 0 ? 1 << 30 : 5);
        int ready = poll(watch, 3, static_cast<int>(wait));
        if (ready < 0 && errno != EINTR && pidFd >= 0) {
            close(pidFd);
            pidFd = -1;
        }
        for (int i = 0; ready > 0 && i < 2; ++i) {
            if (watch[i + 1].revents != 0) {
                tails[i]->ReadAvailable(kReadAtOnce);
            }
        }
        if (pidFd >= 0) {
            ended = ready > 0 && watch[0].revents != 0;
            continue;
        }
        siginfo_t info{};
        ended =
            waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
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

#include "scanner/contain/CWatchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>

#include "scanner/contain/CInterrupts.h"

namespace {

using EProcesses = SContainment::EProcesses;

// One message on the pipe, below the pipe's atomic write size: a probe to
// watch, or (with its pid negated) to stop watching.
struct SMessage {
    std::int32_t pid;
    std::int32_t processes;
};

// How long the ended probes are waited for.
constexpr auto kEndingTime = std::chrono::seconds(3);

// The write end of the watchdog's pipe, or -1 without a watchdog.
int gWatchdogFd = -1;

void Tell(const SProbeHandle& probe, bool watch)
{
    if (gWatchdogFd >= 0 && probe.Started()) {
        SMessage message{watch ? probe.pid : -probe.pid, static_cast<std::int32_t>(probe.processes)};
        ssize_t ignored = write(gWatchdogFd, &message, sizeof message);
        (void)ignored;
    }
}

// Keeps track of the probes until the pipe ends; answers those still running.
std::map<pid_t, EProcesses> FollowProbes(int readFd)
{
    std::map<pid_t, EProcesses> probes;
    SMessage message{};
    for (;;) {
        ssize_t n = read(readFd, &message, sizeof message);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != static_cast<ssize_t>(sizeof message)) {
            return probes;  // the scanner is gone
        }
        if (message.pid > 0) {
            probes[message.pid] = static_cast<EProcesses>(message.processes);
        } else {
            probes.erase(-message.pid);
        }
    }
}

void EndProbe(pid_t pid, EProcesses processes)
{
    switch (processes) {
    case EProcesses::None:
        kill(-pid, SIGKILL);
        break;
    case EProcesses::Namespace:
        kill(pid, SIGKILL);
        break;
    case EProcesses::Subreaper:
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);
        break;
    }
}

// Ends `probes` and waits a moment for them to be gone, so that nothing of
// theirs writes into the leftovers after they were removed.
void EndProbes(const std::map<pid_t, EProcesses>& probes)
{
    std::vector<pollfd> ending;
    for (const auto& [pid, processes] : probes) {
        int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        EndProbe(pid, processes);
        if (pidFd >= 0) {
            ending.push_back(pollfd{pidFd, POLLIN, 0});
        }
    }
    auto deadline = std::chrono::steady_clock::now() + kEndingTime;
    for (pollfd& probe : ending) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        poll(&probe, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        close(probe.fd);
    }
}

[[noreturn]] void RunWatchdog(int readFd, const std::vector<std::filesystem::path>& leftovers)
{
    // Out of the terminal's way, so that an interrupt reaches only the
    // scanner, which cleans up by itself.
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    dup2(readFd, 3);
    syscall(SYS_close_range, 4U, ~0U, 0U);
    EndProbes(FollowProbes(3));
    for (const auto& path : leftovers) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    _exit(0);
}

}  // namespace

void CWatchdog::Start(const std::vector<std::filesystem::path>& leftovers)
{
    if (gWatchdogFd >= 0) {
        return;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    pid_t watchdog = fork();
    if (watchdog == 0) {
        close(pipeFds[1]);
        RunWatchdog(pipeFds[0], leftovers);
    }
    close(pipeFds[0]);
    if (watchdog < 0) {
        close(pipeFds[1]);
        return;
    }
    // A watchdog that died must not take the scanner with it; caught, not
    // ignored, so that no probe inherits it.
    CInterrupts::KeepBrokenPipesFromEnding();
    gWatchdogFd = pipeFds[1];
}

void CWatchdog::Watch(const SProbeHandle& probe)
{
    Tell(probe, true);
}

void CWatchdog::Forget(const SProbeHandle& probe)
{
    Tell(probe, false);
}

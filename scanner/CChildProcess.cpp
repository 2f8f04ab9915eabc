#include "scanner/CChildProcess.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "scanner/CInterrupts.h"
#include "scanner/CWatchdog.h"

namespace {

using Clock = std::chrono::steady_clock;

// The child's side between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecInChild(char* const* argv, int reportFd, pid_t scanner)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != scanner) {
        _exit(127);  // the scanner died before the death signal was set
    }
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    // Nothing the scanner has open reaches the probe.
    syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    // Handlers end with exec by themselves; what the scanner ignores does not.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        sigaction(signal, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv);
    int error = errno;
    ssize_t ignored = write(reportFd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// Reads what the child reported before exec: 0 once exec succeeded.
int ReadStartError(int reportFd)
{
    int error = 0;
    ssize_t n;
    do {
        n = read(reportFd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

pid_t CChildProcess::Start(const std::vector<std::string>& argv, std::string* error)
{
    if (argv.empty()) {
        *error = "no program given";
        return -1;
    }
    std::vector<char*> arguments;
    for (const auto& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = std::string("cannot start a child: ") + strerror(errno);
        return -1;
    }
    pid_t scanner = getpid();
    pid_t child = fork();
    if (child == 0) {
        ExecInChild(arguments.data(), report[1], scanner);
    }
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        *error = std::string("cannot start a child: ") + strerror(errno);
        return -1;
    }
    // Both sides set the group, so that it is in place whichever runs first.
    setpgid(child, child);
    int startError = ReadStartError(report[0]);
    close(report[0]);
    if (startError != 0) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        *error = "cannot run " + argv[0] + ": " + strerror(startError);
        return -1;
    }
    return child;
}

CChildProcess::SOutcome CChildProcess::Run(const std::vector<std::string>& argv, std::chrono::milliseconds limit)
{
    auto start = Clock::now();
    std::string error;
    // No interrupt may run between the start and the group's registration.
    sigset_t previous = CInterrupts::BlockAll();
    pid_t child = Start(argv, &error);
    int slot = -1;
    if (child > 0) {
        CWatchdog::Watch(child);
        slot = CInterrupts::Register(child);
    }
    CInterrupts::RestoreMask(previous);
    if (child < 0) {
        SOutcome outcome;
        outcome.error = error;
        outcome.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        return outcome;
    }
    if (CInterrupts::Interrupted()) {
        kill(-child, SIGKILL);  // the handler ran before the group was registered
    }
    bool ended = WaitForEnd(child, start + limit);
    CInterrupts::Release(slot);
    int status = KillAndReap(child);
    SOutcome outcome = OutcomeOf(status, ended);
    outcome.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return outcome;
}

// Waits until the child has ended (leaving it unreaped) or the deadline has
// passed; answers whether it ended.
bool CChildProcess::WaitForEnd(pid_t child, Clock::time_point deadline)
{
    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    for (;;) {
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (pidFd >= 0) {
            if (remaining.count() <= 0) {
                break;
            }
            pollfd watch{pidFd, POLLIN, 0};
            int ready = poll(&watch, 1, static_cast<int>(std::min<long long>(remaining.count(), 1 << 30)));
            if (ready > 0) {
                close(pidFd);
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                close(pidFd);
                pidFd = -1;
            }
            continue;
        }
        // Without process descriptors, look every few milliseconds.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) {
            return true;
        }
        if (remaining.count() <= 0) {
            break;
        }
        std::this_thread::sleep_for(std::min(remaining, std::chrono::milliseconds(5)));
    }
    if (pidFd >= 0) {
        close(pidFd);
    }
    return false;
}

// Kills the child's whole group and reaps the child; answers its wait status.
int CChildProcess::KillAndReap(pid_t child)
{
    // The child is not reaped yet, so its group id cannot have been reused:
    // killing the group now takes whatever the probe left running.
    kill(-child, SIGKILL);
    CWatchdog::Forget(child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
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

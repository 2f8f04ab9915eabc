#include "scanner/CProcessRunner.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Process groups of the children now running; 0 marks a free slot. The
// interrupt handler walks this table, so it holds only lock-free atomics.
std::atomic<pid_t> gLiveGroups[CProcessRunner::kMaxChildren];
std::atomic<int> gInterruptSignal{0};

static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the interrupt handler may only touch lock-free atomics");

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The write end of the watchdog's pipe, or -1 without a watchdog. Messages
// are one int each, below the pipe's atomic write size: a group id to watch,
// or its negation to stop watching it.
int gWatchdogFd = -1;

void TellWatchdog(pid_t message)
{
    if (gWatchdogFd >= 0) {
        ssize_t ignored = write(gWatchdogFd, &message, sizeof message);
        (void)ignored;
    }
}

[[noreturn]] void RunWatchdog(int readFd, const std::filesystem::path& workFolder)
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
    std::set<pid_t> groups;
    pid_t message = 0;
    for (;;) {
        ssize_t n = read(3, &message, sizeof message);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != static_cast<ssize_t>(sizeof message)) {
            break;  // the scanner is gone
        }
        if (message > 0) {
            groups.insert(message);
        } else {
            groups.erase(-message);
        }
    }
    for (pid_t group : groups) {
        kill(-group, SIGKILL);
    }
    if (!workFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(workFolder, ignored);
    }
    _exit(0);
}

void KillLiveGroups()
{
    for (auto& group : gLiveGroups) {
        pid_t id = group.load();
        if (id > 0) {
            kill(-id, SIGKILL);
        }
    }
}

void OnInterrupt(int signal)
{
    int expected = 0;
    gInterruptSignal.compare_exchange_strong(expected, signal);
    KillLiveGroups();
}

std::atomic<pid_t>* RegisterGroup(pid_t group)
{
    for (auto& slot : gLiveGroups) {
        pid_t expected = 0;
        if (slot.compare_exchange_strong(expected, group)) {
            return &slot;
        }
    }
    return nullptr;
}

// The child's side between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(char* const* argv, int reportFd, pid_t scanner)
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
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal : kInterruptSignals) {
        sigaction(signal, &standard, nullptr);
    }
    sigaction(SIGPIPE, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv);
    int error = errno;
    ssize_t ignored = write(reportFd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// Reads what the child reported before exec: 0 when exec succeeded.
int ReadStartError(int reportFd)
{
    int error = 0;
    ssize_t n;
    do {
        n = read(reportFd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Waits until the child has ended (leaving it unreaped) or the deadline has
// passed; answers whether it ended.
bool WaitForEnd(pid_t child, Clock::time_point deadline)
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

}  // namespace

CProcessRunner::SOutcome CProcessRunner::Run(const std::vector<std::string>& argv, std::chrono::milliseconds limit)
{
    SOutcome outcome;
    auto start = Clock::now();
    if (argv.empty()) {
        outcome.error = "no program given";
        return outcome;
    }
    std::vector<char*> arguments;
    for (const auto& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        outcome.error = std::string("cannot start a child: ") + strerror(errno);
        return outcome;
    }
    // No interrupt may run between fork and the group's registration, and
    // none of the scanner's handlers in the child before exec.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    pid_t scanner = getpid();
    pid_t child = fork();
    if (child == 0) {
        StartChild(arguments.data(), report[1], scanner);
    }
    close(report[1]);
    if (child < 0) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        close(report[0]);
        outcome.error = std::string("cannot start a child: ") + strerror(errno);
        return outcome;
    }
    setpgid(child, child);
    TellWatchdog(child);
    std::atomic<pid_t>* slot = RegisterGroup(child);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (Interrupted()) {
        kill(-child, SIGKILL);
    }

    int startError = ReadStartError(report[0]);
    close(report[0]);
    bool ended = startError == 0 && WaitForEnd(child, start + limit);

    // The child is not reaped yet, so its group id cannot have been reused:
    // killing the group now takes whatever the probe left running.
    kill(-child, SIGKILL);
    if (slot != nullptr) {
        slot->store(0);
    }
    TellWatchdog(-child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);

    if (startError != 0) {
        outcome.error = "cannot run " + argv[0] + ": " + strerror(startError);
    } else if (!ended) {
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

void CProcessRunner::StartWatchdog(const std::filesystem::path& workFolder)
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
        RunWatchdog(pipeFds[0], workFolder);
    }
    close(pipeFds[0]);
    if (watchdog < 0) {
        close(pipeFds[1]);
        return;
    }
    // A watchdog that died must not take the scanner with it.
    signal(SIGPIPE, SIG_IGN);
    gWatchdogFd = pipeFds[1];
}

void CProcessRunner::InstallInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kInterruptSignals) {
        sigaction(signal, &action, nullptr);
    }
}

bool CProcessRunner::Interrupted()
{
    return gInterruptSignal.load() != 0;
}

void CProcessRunner::EndIfInterrupted()
{
    int signal = gInterruptSignal.load();
    if (signal == 0) {
        return;
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

std::string CProcessRunner::SignalName(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

bool CProcessRunner::StandardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

int CProcessRunner::StandardErrorColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

#include "scanner/CWatchdog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <set>

namespace {

// The write end of the watchdog's pipe, or -1 without a watchdog. Messages
// are one pid_t each, below the pipe's atomic write size: a group id to
// watch, or its negation to stop watching it.
int gWatchdogFd = -1;

void Tell(pid_t message)
{
    if (gWatchdogFd >= 0) {
        ssize_t ignored = write(gWatchdogFd, &message, sizeof message);
        (void)ignored;
    }
}

// Keeps track of the groups until the pipe ends; answers those still running.
std::set<pid_t> FollowGroups(int readFd)
{
    std::set<pid_t> groups;
    pid_t message = 0;
    for (;;) {
        ssize_t n = read(readFd, &message, sizeof message);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != static_cast<ssize_t>(sizeof message)) {
            return groups;  // the scanner is gone
        }
        if (message > 0) {
            groups.insert(message);
        } else {
            groups.erase(-message);
        }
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
    for (pid_t group : FollowGroups(3)) {
        kill(-group, SIGKILL);
    }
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
    // A watchdog that died must not take the scanner with it.
    signal(SIGPIPE, SIG_IGN);
    gWatchdogFd = pipeFds[1];
}

void CWatchdog::Watch(pid_t group)
{
    Tell(group);
}

void CWatchdog::Forget(pid_t group)
{
    Tell(-group);
}

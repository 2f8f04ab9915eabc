/*
 * Runs probes through CProbeLauncher for tests and sets up the launcher for each containment mode.
 * A test's SetUp passes Options for its mode to PrepareWith, which prepares the shared launcher;
 * Run then starts a probe and hands it to Wait, which returns how it ended.
 * ConfineWithoutNamespaces stands apart and changes the calling process itself.
 */
#include "LauncherTestSupport.h"

#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "TestSupport.h"

namespace launchtest {

SLaunchOptions Options(EContainment mode, bool isolate)
{
    SLaunchOptions options;
    options.containment = mode;
    options.isolate = isolate;
    // The limit is the launcher's default for four jobs.
    options.memoryLimitMiB = CProbeLauncher::DefaultMemoryLimitMiB(4);
    options.initProgram = zoqtest::BinDir() / "zoqiinit";
    return options;
}

std::string ModeName(const testing::TestParamInfo<EContainment>& mode)
{
    return mode.param == EContainment::Namespace   ? "Namespace"
           : mode.param == EContainment::Subreaper ? "Subreaper"
           : mode.param == EContainment::None      ? "None"
                                                   : "Auto";
}

// Polls a descriptor that becomes readable when the probe ends. A probe that is killed for running
// over is still reaped, so its result has timedOut set along with whatever status Reap returns.
SEnd Wait(const SProbeHandle& probe, int limitMs)
{
    SEnd end;
    int pidFd = CProbeLauncher::EndDescriptor(probe);
    EXPECT_GE(pidFd, 0) << strerror(errno);
    pollfd watch{pidFd, POLLIN, 0};
    int ready;
    // A signal can interrupt the poll; each retry starts again with the full limit.
    while ((ready = poll(&watch, 1, limitMs)) < 0 && errno == EINTR) {
    }
    close(pidFd);
    if (ready == 0) {
        end.timedOut = true;
        CProbeLauncher::Kill(probe);
    }
    int status = CProbeLauncher::Reap(probe, &end.maxResidentKiB);
    // Only one of the two fields is filled: a probe ended by a signal keeps exitCode at -1, and
    // one that exited keeps signal at 0.
    if (WIFEXITED(status)) {
        end.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

SEnd Run(const CProbeLauncher& launcher, const std::vector<std::string>& argv, const std::filesystem::path& scratch,
         int limitMs)
{
    std::string error;
    SProbeHandle probe = launcher.Start(argv, scratch, &error);
    if (!probe.Started()) {
        ADD_FAILURE() << "the probe did not start: " << error;
        // The default result has exitCode -1, so it can't pass for a clean exit.
        return SEnd();
    }
    return Wait(probe, limitMs);
}

std::vector<std::string> ProbeLine(const std::filesystem::path& plugin, const std::filesystem::path& info)
{
    return {(zoqtest::BinDir() / "zoqiinfo").string(), plugin.string(), info.string()};
}

std::filesystem::path Hostile(const std::string& bundle)
{
    return zoqtest::PluginDir() / "fixtures" / "hostile" / bundle;
}

namespace {

bool WriteFile(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    // Closing flushes the text, so a write the kernel refuses shows in the stream's state before
    // it is returned.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

bool ConfineWithoutNamespaces()
{
    // Read before unshare, because in the new namespace the ids are unmapped until the maps below
    // are written.
    uid_t uid = geteuid();
    gid_t gid = getegid();
    // The order matters: without privilege, the kernel accepts a gid_map only after setgroups is
    // denied. The limits come last and apply to the new user namespace. The first step that fails
    // stops the rest.
    return unshare(CLONE_NEWUSER) == 0 && WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
           WriteFile("/proc/sys/user/max_pid_namespaces", "0") && WriteFile("/proc/sys/user/max_user_namespaces", "0");
}

void LauncherModes::PrepareWith(SLaunchOptions options)
{
    options.containment = GetParam();
    std::string error;
    if (options.scratchBase.empty()) {
        // The work folder is made once and reused if a test calls PrepareWith again.
        if (base.Path().empty() && !base.Create(&error, true)) {
            FAIL() << error;
        }
        options.scratchBase = base.Path();
    }
    ready = launcher.Prepare(options, &held, &error);
    if (ready) {
        return;
    }
    // Root is expected to get namespaces, so a refusal there fails the test instead of hiding
    // behind a skip.
    if (GetParam() == EContainment::Namespace && geteuid() == 0) {
        FAIL() << "namespaces refused to root: " << error;
    }
    GTEST_SKIP() << error;
}

void LauncherModes::SetUp()
{
    PrepareWith(Options(GetParam()));
}

}  // namespace launchtest

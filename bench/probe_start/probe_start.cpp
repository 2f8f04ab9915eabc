// Times one start and wait of zoqiinfo on a plug-in by each way of starting
// it, and prints the median and the 90th percentile of each (see run.sh).
//   zoq_probe_start RUNS BIN_DIR PLUGIN SCRATCH_BASE
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scanner/CCloneSpawn.h"
#include "scanner/CProbeLauncher.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct SSetup {
    int runs = 0;
    std::filesystem::path bin;
    std::vector<std::string> probe;  // zoqiinfo PLUGIN INFO
    std::filesystem::path scratch;
};

// One start and wait; false when the run failed.
using Start = std::function<bool()>;

bool Exited0(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<char*> Pointers(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void Time(const char* label, int runs, const Start& start)
{
    std::vector<double> times;
    for (int i = -5; i < runs; ++i) {
        auto begin = Clock::now();
        if (!start()) {
            std::printf("%-44s failed\n", label);
            return;
        }
        if (i >= 0) {
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("%-44s %8.3f %8.3f\n", label, times[times.size() / 2], times[times.size() * 9 / 10]);
}

Start ForkExec(SSetup& setup)
{
    return [&setup] {
        std::vector<std::string> words = setup.probe;
        std::vector<char*> argv = Pointers(words);
        pid_t pid = fork();
        if (pid == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid > 0 && Exited0(pid);
    };
}

Start CloneStraight(SSetup& setup, int nullFd)
{
    return [&setup, nullFd] {
        std::vector<std::string> words = setup.probe;
        std::vector<char*> argv = Pointers(words);
        CCloneSpawn::SRequest request;
        request.path = argv[0];
        request.argv = argv.data();
        request.envp = environ;
        request.nullFd = nullFd;
        request.deathSignal = SIGKILL;
        int error = 0;
        pid_t pid = CCloneSpawn::Spawn(request, &error);
        return pid > 0 && Exited0(pid);
    };
}

Start Launched(SSetup& setup, const CProbeLauncher& launcher)
{
    return [&setup, &launcher] {
        std::string error;
        SProbeHandle probe = launcher.Start(setup.probe, setup.scratch, &error);
        return probe.Started() && Exited0(probe.pid);
    };
}

// What a network namespace of its own would add to each probe: one made and
// dropped by a child that does nothing else.
Start NetworkNamespace()
{
    return [] {
        pid_t pid = fork();
        if (pid == 0) {
            _exit(unshare(CLONE_NEWNET) == 0 ? 0 : 1);
        }
        return pid > 0 && Exited0(pid);
    };
}

bool Prepare(CProbeLauncher* launcher, const SSetup& setup, SLaunchOptions::EContainment mode, bool isolate)
{
    SLaunchOptions options;
    options.containment = mode;
    options.isolate = isolate;
    options.memoryLimitMiB = CProbeLauncher::DefaultMemoryLimitMiB(1);
    options.initProgram = setup.bin / "zoqiinit";
    options.scratchBase = setup.scratch;
    SContainment held;
    std::string error;
    if (!launcher->Prepare(options, &held, &error)) {
        std::printf("(%s)\n", error.c_str());
        return false;
    }
    return true;
}

void TimeAll(SSetup& setup, int nullFd, const char* size)
{
    std::string suffix = std::string(", ") + size;
    Time(("fork and exec" + suffix).c_str(), setup.runs, ForkExec(setup));
    Time(("clone start, straight" + suffix).c_str(), setup.runs, CloneStraight(setup, nullFd));
    using EContainment = SLaunchOptions::EContainment;
    struct SMode {
        const char* label;
        EContainment mode;
        bool isolate;
    };
    for (const SMode& mode : {SMode{"launcher, subreaper", EContainment::Subreaper, false},
                              SMode{"launcher, namespaces", EContainment::Namespace, false},
                              SMode{"launcher, namespaces, isolated", EContainment::Namespace, true}}) {
        CProbeLauncher launcher;
        if (Prepare(&launcher, setup, mode.mode, mode.isolate)) {
            Time((mode.label + suffix).c_str(), setup.runs, Launched(setup, launcher));
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: zoq_probe_start RUNS BIN_DIR PLUGIN SCRATCH_BASE\n");
        return 2;
    }
    SSetup setup;
    setup.runs = std::max(1, std::atoi(argv[1]));
    setup.bin = argv[2];
    std::string pattern = (std::filesystem::path(argv[4]) / "zoq-probe-start-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setup.scratch = pattern;
    setup.probe = {(setup.bin / "zoqiinfo").string(), argv[3], (setup.scratch / "info.txt").string()};
    int nullFd = fcntl(open("/dev/null", O_RDWR | O_CLOEXEC), F_DUPFD_CLOEXEC, 10);
    std::printf("%-44s %8s %8s\n", "one start and wait of zoqiinfo", "median", "p90 ms");
    TimeAll(setup, nullFd, "small");
    // A scanner that holds much memory: fork copies its page tables, clone
    // with a shared memory does not.
    size_t bytes = size_t(2) << 30;
    char* ballast = static_cast<char*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (ballast != MAP_FAILED) {
        std::memset(ballast, 1, bytes);
        TimeAll(setup, nullFd, "2 GiB");
        munmap(ballast, bytes);
    }
    Time("a network namespace made and dropped", setup.runs, NetworkNamespace());
    std::filesystem::remove_all(setup.scratch);
    return 0;
}

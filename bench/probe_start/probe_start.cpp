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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scanner/contain/CCloneSpawn.h"
#include "scanner/contain/CProbeLauncher.h"
#include "scanner/contain/CWorkFolder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct SSetup {
    int runs = 0;
    int threads = 1;
    std::filesystem::path bin;
    std::filesystem::path plugin;
    std::filesystem::path scratch;

    // zoqiinfo's command line on a thread of its own, its info file in
    // `folder` (the scratch folder where none is given).
    std::vector<std::string> Probe(int thread, const std::filesystem::path& folder = {}) const
    {
        return {(bin / "zoqiinfo").string(), plugin.string(),
                ((folder.empty() ? scratch : folder) / ("info-" + std::to_string(thread) + ".txt")).string()};
    }
};

// One start and wait on the given thread; false when the run failed.
using Start = std::function<bool(int)>;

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
        if (!start(0)) {
            std::printf("%-48s failed\n", label);
            return;
        }
        if (i >= 0) {
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("%-48s %8.3f %8.3f\n", label, times[times.size() / 2], times[times.size() * 9 / 10]);
}

// Probes a second with `threads` threads starting probes at once, each
// `runs` of them.
void TimeParallel(const char* label, const SSetup& setup, const Start& start)
{
    std::atomic<bool> failed{false};
    auto begin = Clock::now();
    std::vector<std::thread> workers;
    for (int thread = 0; thread < setup.threads; ++thread) {
        workers.emplace_back([&, thread] {
            for (int i = 0; i < setup.runs && !failed; ++i) {
                failed = failed || !start(thread);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (failed) {
        std::printf("%-48s failed\n", label);
    } else {
        std::printf("%-48s %8.0f\n", label, setup.threads * setup.runs / seconds);
    }
}

Start ForkExec(const SSetup& setup)
{
    return [&setup](int thread) {
        std::vector<std::string> words = setup.Probe(thread);
        std::vector<char*> argv = Pointers(words);
        pid_t pid = fork();
        if (pid == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid > 0 && Exited0(pid);
    };
}

Start CloneStraight(const SSetup& setup, int nullFd)
{
    return [&setup, nullFd](int thread) {
        std::vector<std::string> words = setup.Probe(thread);
        std::vector<char*> argv = Pointers(words);
        CCloneSpawn::SRequest request;
        request.call.path = argv[0];
        request.call.argv = argv.data();
        request.call.envp = environ;
        request.call.nullFd = nullFd;
        request.deathSignal = SIGKILL;
        int error = 0;
        pid_t pid = CCloneSpawn::Spawn(request, &error);
        return pid > 0 && Exited0(pid);
    };
}

// Through the launcher, each thread's probe in a scratch folder of its own
// below `base`.
Start Launched(const SSetup& setup, const CProbeLauncher& launcher, const std::filesystem::path& base)
{
    return [&setup, &launcher, base](int thread) {
        std::filesystem::path folder = base / std::to_string(thread);
        std::filesystem::create_directories(folder);
        std::string error;
        SProbeHandle probe = launcher.Start(setup.Probe(thread, folder), folder, &error);
        long peak = 0;
        if (!probe.Started()) {
            return false;
        }
        int status = CProbeLauncher::Reap(probe, &peak);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
}

// What a network namespace of its own would add to each probe: one made and
// dropped by a child that does nothing else.
Start NetworkNamespace()
{
    return [](int) {
        pid_t pid = fork();
        if (pid == 0) {
            _exit(unshare(CLONE_NEWNET) == 0 ? 0 : 1);
        }
        return pid > 0 && Exited0(pid);
    };
}

bool Prepare(CProbeLauncher* launcher, const SSetup& setup, SLaunchOptions::EContainment mode, bool isolate,
             const std::filesystem::path& base)
{
    SLaunchOptions options;
    options.containment = mode;
    options.isolate = isolate;
    options.memoryLimitMiB = CProbeLauncher::DefaultMemoryLimitMiB(1);
    options.initProgram = setup.bin / "zoqiinit";
    options.scratchBase = base;
    options.visible = {setup.plugin.string(), (setup.bin / "zoqiinfo").string()};
    SContainment held;
    std::string error;
    if (!launcher->Prepare(options, &held, &error)) {
        std::printf("(%s)\n", error.c_str());
        return false;
    }
    return true;
}

// Each way of starting, timed one at a time (`parallel` false) or as
// probes a second from many threads.
void TimeAll(const SSetup& setup, int nullFd, const char* size, bool parallel)
{
    std::string suffix = std::string(", ") + size;
    auto time = [&](const std::string& label, const Start& start) {
        parallel ? TimeParallel(label.c_str(), setup, start) : Time(label.c_str(), setup.runs, start);
    };
    time("fork and exec" + suffix, ForkExec(setup));
    time("clone start, straight" + suffix, CloneStraight(setup, nullFd));
    using EContainment = SLaunchOptions::EContainment;
    // Isolated probes whose scratch folders lie in the work folder join the
    // scan's prepared namespaces; elsewhere each makes its own.
    CWorkFolder work;
    std::string error;
    if (!work.Create(&error, true)) {
        std::printf("(%s)\n", error.c_str());
        return;
    }
    struct SMode {
        const char* label;
        EContainment mode;
        bool isolate;
        bool inWork;
    };
    for (const SMode& mode :
         {SMode{"launcher, subreaper", EContainment::Subreaper, false, true},
          SMode{"launcher, namespaces (direct)", EContainment::Namespace, false, true},
          SMode{"launcher, isolated, scan's namespaces", EContainment::Namespace, true, true},
          SMode{"launcher, isolated, namespaces of its own", EContainment::Namespace, true, false}}) {
        CProbeLauncher launcher;
        if (Prepare(&launcher, setup, mode.mode, mode.isolate, work.Path())) {
            time(mode.label + suffix, Launched(setup, launcher, (mode.inWork ? work.Path() : setup.scratch) / "p"));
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
    setup.plugin = argv[3];
    setup.threads = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    int nullFd = fcntl(open("/dev/null", O_RDWR | O_CLOEXEC), F_DUPFD_CLOEXEC, 10);
    std::printf("%-48s %8s %8s\n", "one start and wait of zoqiinfo", "median", "p90 ms");
    TimeAll(setup, nullFd, "small", false);
    // A scanner that holds much memory: fork copies its page tables, clone
    // with a shared memory does not.
    size_t bytes = size_t(2) << 30;
    char* ballast =
        static_cast<char*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (ballast != MAP_FAILED) {
        std::memset(ballast, 1, bytes);
        TimeAll(setup, nullFd, "2 GiB", false);
        munmap(ballast, bytes);
    }
    Time("a network namespace made and dropped", setup.runs, NetworkNamespace());
    std::printf("\n%-48s %8s\n", ("probes a second, " + std::to_string(setup.threads) + " threads").c_str(), "");
    TimeAll(setup, nullFd, "small", true);
    std::filesystem::remove_all(setup.scratch);
    return 0;
}

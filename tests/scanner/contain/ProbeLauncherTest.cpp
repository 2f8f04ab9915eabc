// The launcher's probe start in each containment mode this machine gives:
// the status the scanner sees is the probe's own, the probe runs under its
// limits, many threads start probes at once, a probe dies with its scanner,
// and a system that refuses namespaces gets the subreaper or a clear error.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LauncherTestSupport.h"
#include "ScannerTestSupport.h"
#include "TestSupport.h"
#include "driver/CInfoFile.h"
#include "scanner/contain/SInitRequest.h"

namespace {

using launchtest::EContainment;
using launchtest::LauncherModes;
using launchtest::SEnd;

std::filesystem::path PocketSynth()
{
    return zoqtest::PluginDir() / "examples" / "PocketSynth.bundle";
}

// The probe is then the shell itself, so `$$` in a script is the probe's own PID and a script that
// signals `$$` ends the probe, not a child of it.
std::vector<std::string> Shell(const std::string& script)
{
    return {"/bin/sh", "-c", script};
}

// One script and the end expected of it: a script that exits has signal 0, one that dies of a
// signal has exitCode -1.
struct SEnding {
    const char* script;
    int exitCode;
    int signal;
};

// An end by signal must not arrive as the shell's 128 + n: a SIGSEGV passed on as exit code 139
// would fail both comparisons. "exit 200" is the reverse case, a true exit code above 128 that
// must not be read as a signal.
TEST_P(LauncherModes, TheScannerSeesExactlyHowTheProbeEnded)
{
    ASSERT_TRUE(ready);
    for (const SEnding& c : {SEnding{"exit 0", 0, 0}, SEnding{"exit 7", 7, 0}, SEnding{"exit 200", 200, 0},
                             SEnding{"kill -USR1 $$", -1, SIGUSR1}, SEnding{"kill -SEGV $$", -1, SIGSEGV},
                             SEnding{"kill -KILL $$", -1, SIGKILL}, SEnding{"kill -TERM $$", -1, SIGTERM}}) {
        SCOPED_TRACE(c.script);
        SEnd end = launchtest::Run(launcher, Shell(c.script), temp.path());
        EXPECT_EQ(end.exitCode, c.exitCode);
        EXPECT_EQ(end.signal, c.signal);
    }
}

TEST_P(LauncherModes, TheRealProbeWritesItsInfoOrDiesOfThePluginsFault)
{
    ASSERT_TRUE(ready);
    SEnd good = launchtest::Run(launcher, launchtest::ProbeLine(PocketSynth(), temp / "info.txt"), temp.path());
    EXPECT_EQ(good.exitCode, 0);
    SZOQiInfoList records;
    CInfoFile reader;
    EXPECT_TRUE(reader.Parse(zoqtest::ReadFile(temp / "info.txt"), &records)) << reader.Error();
    EXPECT_EQ(records.size(), 1U);

    // The crashing plug-in gets an info file of its own, so the good probe's file is no part of
    // this run.
    SEnd crash = launchtest::Run(
        launcher, launchtest::ProbeLine(launchtest::Hostile("HostileAbort.bundle"), temp / "crash.txt"), temp.path());
    // Under the address sanitizer its handler reports the abort and exits.
    EXPECT_TRUE(crash.signal == SIGABRT || (CProbeLauncher::kSanitizedBuild && crash.exitCode > 0));

    std::string error;
    // A program that cannot be executed is reported by Start itself, with a handle that never
    // started, and not later as an exit code of the probe.
    SProbeHandle missing = launcher.Start({"/nonexistent/zoqiinfo", "a", "b"}, temp.path(), &error);
    EXPECT_FALSE(missing.Started());
    EXPECT_NE(error.find("/nonexistent/zoqiinfo"), std::string::npos) << error;
}

TEST_P(LauncherModes, TheProbeRunsUnderItsLimitsInAGroupOfItsOwn)
{
    ASSERT_TRUE(ready);
    // A limit of 0 means none, which the shell reports as "unlimited".
    std::uint64_t dataMiB = CProbeLauncher::kSanitizedBuild ? 0 : 256;
    SLaunchOptions options = launchtest::Options(GetParam());
    options.memoryLimitMiB = dataMiB;
    options.fileSizeLimitBytes = 1 << 20;
    // The fixture has already prepared the launcher with its default options; preparing again puts
    // these limits in force, and `ready` has to be checked anew.
    PrepareWith(options);
    ASSERT_TRUE(ready);
    // `ulimit -d` counts in KiB, so 256 MiB reads as 262144.
    std::string data = dataMiB == 0 ? "unlimited" : std::to_string(dataMiB * 1024);
    // Signal 0 only asks whether a target exists: `-$$` names a process group, so the check holds
    // only when the shell leads one. The last check prints any descriptor but 0 to 3. One leaked
    // at 3 shows as well, since it pushes the directory that ls opens up to 4.
    std::vector<std::string> checks = {
        "test \"$(ulimit -c)\" = 0", "test \"$(ulimit -d)\" = " + data,
        "kill -s 0 -- -$$",                                                  // a process group of its own
        "test -z \"$(ls /proc/self/fd | grep -v -x -e 0 -e 1 -e 2 -e 3)\"",  // 3: the directory listed
    };
    // The kernel drops signals that PID 1 of a namespace gets from inside it while they are at
    // their default, so a probe in that place could not die of its own `kill -TERM $$`.
    if (held.processes == SContainment::EProcesses::Namespace) {
        checks.push_back("test $$ -gt 1");  // never PID 1
    }
    if (held.processes != SContainment::EProcesses::None) {
        // No capability, also for a program it runs (as root too), and none to be had.
        checks.push_back("for field in CapInh CapPrm CapEff CapAmb; do "
                         "grep -q \"^$field:[[:space:]]*0*$\" /proc/self/status || exit 1; done && "
                         "grep -q '^NoNewPrivs:[[:space:]]*1$' /proc/self/status");
    }
    // Each check is a probe of its own and answers by its exit code, so a failure names the one
    // condition that did not hold.
    for (const std::string& check : checks) {
        SCOPED_TRACE(check);
        EXPECT_EQ(launchtest::Run(launcher, Shell(check), temp.path()).exitCode, 0);
    }
    // A file beyond the size limit ends the probe with SIGXFSZ.
    SEnd big =
        launchtest::Run(launcher, Shell("exec head -c 2000000 /dev/zero > " + (temp / "big").string()), temp.path());
    // The `exec` puts head in the shell's place, so the signal ends the probe itself. The kernel
    // cuts short the write that crosses the limit and signals the next one, which leaves exactly
    // 1048576 of the 2000000 bytes in the file.
    EXPECT_EQ(big.signal, SIGXFSZ);
    EXPECT_EQ(std::filesystem::file_size(temp / "big"), 1U << 20);
}

TEST_P(LauncherModes, ManyThreadsStartProbesAtOnce)
{
    ASSERT_TRUE(ready);
    constexpr int kThreads = 8;
    constexpr int kProbesEach = 6;
    // Taken before any thread starts and compared after all have joined, so a descriptor that one
    // of the 48 starts leaves open shows up as a difference.
    int filesBefore = zoqtest::CountOpenFiles();
    std::atomic<int> good{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop changes it while the threads run; the launcher and the
        // counter are shared on purpose.
        workers.emplace_back([&, t] {
            for (int i = 0; i < kProbesEach; ++i) {
                // Thread and round make the name unique, so the file's existence shows that this
                // very probe wrote it.
                auto info = temp / ("info-" + std::to_string(t) + "-" + std::to_string(i) + ".txt");
                std::string error;
                SProbeHandle probe = launcher.Start(launchtest::ProbeLine(PocketSynth(), info), temp.path(), &error);
                if (probe.Started() && launchtest::Wait(probe, 30000).exitCode == 0 && std::filesystem::exists(info)) {
                    ++good;
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(good.load(), kThreads * kProbesEach);
    EXPECT_EQ(zoqtest::CountOpenFiles(), filesBefore);
}

// The scanner, killed outright, takes its probes and all they started along.
TEST_P(LauncherModes, ProbesDieWithTheScanner)
{
    ASSERT_TRUE(ready);
    if (GetParam() == EContainment::None) {
        GTEST_SKIP() << "without containment what leaves the probe's group outlives it";
    }
    auto marker = temp / "left-behind";
    // Set before the fork, so that the forked scanner and the probe it starts inherit it.
    setenv("HOSTILE_MARKER", marker.c_str(), 1);
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    // The forked process plays the scanner, with the launcher prepared above, so it can be killed
    // without ending the test.
    pid_t scanner = fork();
    if (scanner == 0) {
        std::string error;
        SProbeHandle probe =
            launcher.Start(launchtest::ProbeLine(launchtest::Hostile("HostileStopSelf.bundle"), temp / "info.txt"),
                           temp.path(), &error);
        // Waits up to 5 seconds (500 times 10 ms) for the plug-in to leave its marker; only then
        // does the word go to the test, so the kill cannot come before the plug-in has run.
        for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) {
            usleep(10000);
        }
        char word = probe.Started() ? 'y' : 'n';
        ssize_t ignored = write(started[1], &word, 1);
        (void)ignored;
        // Keeps the scanner alive, holding its probe, until the test kills it.
        pause();
        _exit(0);
    }
    // With the test's own write end closed, the read below returns 0 rather than blocking when the
    // scanner dies without writing.
    close(started[1]);
    char word = 'n';
    EXPECT_EQ(read(started[0], &word, 1), 1);
    close(started[0]);
    unsetenv("HOSTILE_MARKER");
    EXPECT_EQ(word, 'y');
    EXPECT_TRUE(std::filesystem::exists(marker));
    // SIGKILL cannot be caught, so no destructor or handler of the scanner runs: the containment
    // alone has to end the probe.
    kill(scanner, SIGKILL);
    waitpid(scanner, nullptr, 0);
    EXPECT_TRUE(scantest::WaitUntilGone(temp.path().string(), 5).empty());
}

INSTANTIATE_TEST_SUITE_P(Containment, LauncherModes,
                         testing::Values(EContainment::Namespace, EContainment::Subreaper, EContainment::None),
                         launchtest::ModeName);

// The pointers borrow from `words`, which must outlive them unchanged. No null pointer ends the
// list, so callers pass its size along.
std::vector<const char*> Pointers(const std::vector<std::string>& words)
{
    std::vector<const char*> pointers;
    for (const std::string& word : words) {
        pointers.push_back(word.c_str());
    }
    return pointers;
}

TEST(InitRequest, TheCommandLineCarriesEveryFieldAndNothingElse)
{
    SInitRequest request;
    request.role = SInitRequest::ERole::Check;
    request.namespaces = request.readOnlyFiles = request.ipc = request.privateHome = request.prepared = true;
    request.userFd = 4;
    request.netFd = 5;
    request.landlockAbi = 6;
    request.landlockParts = SInitRequest::kLandlockFiles | SInitRequest::kLandlockSignals;
    request.dataLimitBytes = 256ULL << 20;
    request.fileLimitBytes = 1ULL << 40;
    // The awkward values are deliberate: a space and "=" in the path, and program words that look
    // like a separator or an option. Reading must stop at the first "--" and take the rest
    // literally.
    request.scratch = "/tmp/a b=c";
    request.program = {"/bin/prog", "--", "x=1", "read-only"};
    request.syscallFilter = {{0x20, 0, 0, 4}, {0x15, 1, 0, 0xc000003e}, {0x06, 0, 0, 0x7fff0000}};
    std::vector<std::string> line = request.ToArguments("/bin/zoqiinit");
    EXPECT_EQ(line.front(), "/bin/zoqiinit");
    std::vector<const char*> argv = Pointers(line);
    SInitRequest read;
    std::string error;
    ASSERT_TRUE(SInitRequest::FromArguments(static_cast<int>(argv.size()), argv.data(), &read, &error)) << error;
    // Writing the read request out again compares all the fields the line carries at once; the
    // checks below look at some of them directly.
    EXPECT_EQ(read.ToArguments("/bin/zoqiinit"), line);
    EXPECT_EQ(read.program, request.program);
    EXPECT_EQ(read.scratch, request.scratch);
    ASSERT_EQ(read.syscallFilter.size(), request.syscallFilter.size());
    EXPECT_EQ(read.syscallFilter[1].jt, 1);
    EXPECT_EQ(read.syscallFilter[1].k, 0xc000003eU);

    // In turn: an unknown role, an unknown word, a number with a trailing letter, a flag given a
    // value, a filter of 18 hex digits where an instruction takes 16, one with a digit that is not
    // hex, and a line with no "--" or program. Each has at least three words, as the message
    // prints `bad[2]`.
    for (std::vector<std::string> bad : {std::vector<std::string>{"zoqiinit", "walk", "--", "/bin/true"},
                                         {"zoqiinit", "run", "unknown", "--", "/bin/true"},
                                         {"zoqiinit", "run", "data=12x", "--", "/bin/true"},
                                         {"zoqiinit", "run", "ipc=1", "--", "/bin/true"},
                                         {"zoqiinit", "run", "filter=0020000000000004ff", "--", "/bin/true"},
                                         {"zoqiinit", "run", "filter=00200000000000g4", "--", "/bin/true"},
                                         {"zoqiinit", "run", "namespaces"}}) {
        std::vector<const char*> words = Pointers(bad);
        EXPECT_FALSE(SInitRequest::FromArguments(static_cast<int>(words.size()), words.data(), &read, &error))
            << bad[2];
    }
}

TEST(ProbeLauncher, TheDefaultMemoryLimitSharesTheMachineAmongTheJobs)
{
    std::uint64_t one = CProbeLauncher::DefaultMemoryLimitMiB(1);
    if (CProbeLauncher::kSanitizedBuild) {
        EXPECT_EQ(one, 0U);
        return;
    }
    std::uint64_t machineMiB = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE) >> 20;
    // Or the scanner's own control group's, where that is less.
    if (std::uint64_t own = CScanGroup::OwnMemoryLimitBytes() >> 20; own > 0) {
        machineMiB = std::min(machineMiB, own);
    }
    // The share is capped at 4096 MiB: with 16384 MiB, one job gets 4096 and each of 64 jobs gets
    // 256. Zero jobs count as one, so nothing is divided by zero.
    EXPECT_EQ(one, std::min<std::uint64_t>(machineMiB, 4096));
    EXPECT_EQ(CProbeLauncher::DefaultMemoryLimitMiB(0), one);
    EXPECT_EQ(CProbeLauncher::DefaultMemoryLimitMiB(64), std::min<std::uint64_t>(machineMiB / 64, 4096));
}

TEST(ProbeLauncher, AnInitThatCannotRunIsAClearError)
{
    CProbeLauncher launcher;
    SLaunchOptions options = launchtest::Options(EContainment::Auto);
    options.initProgram = "/nonexistent/zoqiinit";
    SContainment held;
    std::string error;
    EXPECT_FALSE(launcher.Prepare(options, &held, &error));
    EXPECT_NE(error.find("/nonexistent/zoqiinit"), std::string::npos) << error;
    // After a failed Prepare the launcher must start nothing, rather than run the probe
    // uncontained.
    SProbeHandle probe = launcher.Start(Shell("exit 0"), "/tmp", &error);
    EXPECT_FALSE(probe.Started());
}

// Answers the first check that failed, 0 when all held.
int CheckWithoutNamespaces()
{
    // This runs in a forked child, where a failed gtest expectation would not reach the parent's
    // results, so the number returned carries the verdict.
    CProbeLauncher launcher;
    SContainment held;
    std::string error;
    zoqtest::TempDir temp;
    if (launcher.Prepare(launchtest::Options(EContainment::Namespace), &held, &error) ||
        error.find("namespaces") == std::string::npos) {
        return 1;
    }
    SLaunchOptions strict = launchtest::Options(EContainment::Auto, true);
    strict.requireIsolation = true;
    if (launcher.Prepare(strict, &held, &error) || error.find("--isolate") == std::string::npos) {
        return 2;
    }
    // The same launcher has failed twice by now, so this also shows that a failed Prepare does not
    // stop a later one from succeeding.
    if (!launcher.Prepare(launchtest::Options(EContainment::Auto), &held, &error) ||
        held.processes != SContainment::EProcesses::Subreaper || held.shortfalls.empty()) {
        return 3;
    }
    std::string startError;
    SProbeHandle probe = launcher.Start(Shell("exit 3"), temp.path(), &startError);
    return probe.Started() && launchtest::Wait(probe, 10000).exitCode == 3 ? 0 : 4;
}

// In a user namespace of the test's own where no PID namespace may be made,
// auto falls back to the subreaper, and what needs namespaces is an error.
TEST(ProbeLauncher, WhereNamespacesAreRefusedAutoFallsBackAndForcedModesFail)
{
    pid_t child = fork();
    if (child == 0) {
        // The confinement lasts as long as the process, hence the fork. `_exit` keeps the child
        // from running the rest of the test program, and 99 lies outside the check numbers 1 to 4,
        // so it can mean a skip.
        _exit(launchtest::ConfineWithoutNamespaces() ? CheckWithoutNamespaces() : 99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99) {
        GTEST_SKIP() << "no user namespace of the test's own here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "check " << WEXITSTATUS(status) << " failed";
}

}  // namespace

// Whole scans through zoqiscan of hostile test plug-ins, in each containment
// mode this machine gives: nothing a plug-in starts outlives its probe, the
// scan or a scanner killed outright; a plug-in cannot take the scan down, stop
// it or hold it up with a forged info file, nor forge another probe's result
// (its info file and description); a plug-in that ends the process is
// told apart; the limits hold and the document says so; with --isolate
// nothing is written outside the probe's scratch folder and no connection is
// made, no unix socket is reached, no keyring touched, and the libraries on
// the loader's path still load; and no core file is left. Every scan's
// document must be complete.
//
// Under the leak check (ZOQ_PROBE_WRAPPER set) every probe runs under the
// wrapper: valgrind cannot bear a data limit, so the scans then run with
// --memory-limit 0 (and the memory hog is not run); with --isolate its log
// goes into the probe's private home in its scratch folder, the only place
// left writable; and it
// makes no debugger pipes in the temporary folder, which a probe killed at
// its limit would leave behind.
#include <linux/keyctl.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "CLoopbackListener.h"
#include "CUnixListener.h"
#include "LauncherTestSupport.h"
#include "ScannerTestSupport.h"
#include "TestSupport.h"
#include "scanner/contain/CProbeLauncher.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

bool Wrapped()
{
    return std::getenv("ZOQ_PROBE_WRAPPER") != nullptr;
}

// The wrapper names the probe inside its script, not on the command line
// that an isolated probe keeps visible: below a private folder it is gone.
bool WrappedProbeHiddenWhenIsolated()
{
    const std::string bin = fs::canonical(zoqtest::BinDir()).string();
    return Wrapped() && (bin.rfind("/tmp/", 0) == 0 || bin.rfind("/dev/shm/", 0) == 0);
}

constexpr const char* kWrappedProbeHidden =
    "under the leak check the probe must not lie in /tmp, which an isolated probe sees private";

int TimeFactor()
{
    const char* factor = std::getenv("ZOQ_PROBE_TIME_FACTOR");
    return factor != nullptr ? std::max(1, std::atoi(factor)) : 1;
}

std::string Quoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// NOLINTNEXTLINE(bugprone-exception-escape): its members are all defaulted, none written here
struct SScan {
    zoqtest::RunResult run;
    json document;
    std::map<std::string, json> plugins;  // by the bundle's name
};

class ScanContainment : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        root = fs::canonical(temp.path());
        fs::create_directories(root / "tmp");
    }

    // Copies the hostile bundles into `folder` (under the test's folder).
    fs::path Tree(const std::string& folder, const std::vector<std::string>& bundles) const
    {
        for (const std::string& bundle : bundles) {
            zoqtest::CopyBundle("fixtures/hostile/" + bundle, root / folder / bundle);
        }
        return root / folder;
    }

    // zoqiscan's command line for a scan of `folder` in the test's mode,
    // with the environment entries `environment` set.
    std::vector<std::string> Command(const fs::path& folder, const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& environment, double timeoutSeconds = 10) const
    {
        std::vector<std::string> argv{"/usr/bin/env", "TMPDIR=" + (root / "tmp").string()};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {(zoqtest::BinDir() / "zoqiscan").string(), "--containment", GetParam(), "--timeout",
                                 std::to_string(timeoutSeconds * TimeFactor())});
        bool isolate = std::find(arguments.begin(), arguments.end(), "--isolate") != arguments.end();
        std::vector<std::string> wrapper = WrapperArguments(isolate);
        argv.insert(argv.end(), wrapper.begin(), wrapper.end());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.push_back(folder.string());
        return argv;
    }

    // Runs the scan to its end; the document must be whole and say what
    // held, and nothing of the scan may be left.
    SScan Scan(const fs::path& folder, const std::vector<std::string>& arguments = {},
               const std::vector<std::string>& environment = {}, double timeoutSeconds = 10)
    {
        SScan scan;
        scan.run = zoqtest::Run(Command(folder, arguments, environment, timeoutSeconds), {},
                                static_cast<int>(120000 * TimeFactor()));
        EXPECT_FALSE(scan.run.timedOut) << "the scan hung";
        EXPECT_EQ(scan.run.exitCode, 0) << scan.run.err;
        scan.document = json::parse(scan.run.out, nullptr, false);
        EXPECT_FALSE(scan.document.is_discarded()) << scan.run.out;
        if (scan.document.is_discarded()) {
            return scan;
        }
        EXPECT_EQ(scan.document["containment"]["processes"], GetParam());
        EXPECT_EQ(scan.document["summary"]["total"], scan.document["plugins"].size());
        for (const json& plugin : scan.document["plugins"]) {
            EXPECT_TRUE(plugin.contains("limit")) << plugin.dump();
            scan.plugins[fs::path(plugin["path"].get<std::string>()).filename().string()] = plugin;
        }
        ExpectNothingLeft();
        return scan;
    }

    // No process that mentions the test's folder, and no work folder left.
    void ExpectNothingLeft() const
    {
        EXPECT_TRUE(scantest::WaitUntilGone(root.string(), 5).empty()) << "a process was left running";
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!fs::is_empty(root / "tmp") && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::string left;
        for (const auto& entry : fs::recursive_directory_iterator(root / "tmp")) {
            left += " " + entry.path().string();
        }
        EXPECT_EQ(left, "") << "the scan left files behind";
    }

    // The process left behind that wrote its pid to `marker` is gone.
    static void ExpectGone(const fs::path& marker)
    {
        std::string pid = zoqtest::ReadFile(marker);
        pid = pid.substr(0, pid.find('\n'));
        ASSERT_FALSE(pid.empty()) << "the plug-in left no process to look for";
        // The death signals of a killed scanner take a moment.
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (fs::exists("/proc/" + pid) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(fs::exists("/proc/" + pid)) << "process " << pid << " is still there";
    }

    // Under the leak check: the probe under the wrapper, without a data
    // limit; with isolation its log in the probe's scratch folder (its
    // private home there).
    std::vector<std::string> WrapperArguments(bool isolate) const
    {
        const char* wrapper = std::getenv("ZOQ_PROBE_WRAPPER");
        if (wrapper == nullptr) {
            return {};
        }
        std::istringstream text(wrapper);
        std::vector<std::string> words{std::istream_iterator<std::string>(text), {}};
        if (words.empty()) {
            return {};
        }
        std::string line = "exec " + Quoted(words[0]) + " --vgdb=no";  // no debugger pipes left by a killed probe
        for (size_t i = 1; i < words.size(); ++i) {
            bool log = isolate && words[i].rfind("--log-file=", 0) == 0;
            line += " " + (log ? std::string("\"--log-file=$HOME/valgrind.%p.log\"") : Quoted(words[i]));
        }
        line += " " + Quoted((zoqtest::BinDir() / "zoqiinfo").string()) + " \"$@\"\n";
        // Written once: the probe's size and time are part of what a cached
        // row was made by, and a rescan must find the same probe.
        fs::path script = root / (isolate ? "isolated-probe.sh" : "probe.sh");
        if (!fs::exists(script)) {
            zoqtest::WriteFile(script, "#!/bin/sh\n" + line);
            fs::permissions(script, fs::perms::owner_all);
        }
        return {"--probe", script.string(), "--memory-limit", "0"};
    }

    // Scans a slow good plug-in beside one that, all the while, writes a
    // forged info file and description into whatever of other probes it
    // reaches (HOSTILE_FORGE): the good one's result must be its own, and
    // no descriptor of another process may have been opened.
    void ExpectNoForgery(const std::string& folder, const std::vector<std::string>& arguments)
    {
        fs::path tree = Tree(folder, {"HostileForge.bundle"});
        zoqtest::CopyBundle("fixtures/scanner/ScanSlow.bundle", tree / "ScanSlow.bundle");
        std::vector<std::string> scan{"--jobs", "2"};
        scan.insert(scan.end(), arguments.begin(), arguments.end());
        SScan scanned =
            Scan(tree, scan, {"HOSTILE_TARGET=" + (root / "tmp").string(), "HOSTILE_SCOPE=" + root.string()});
        const json& victim = scanned.plugins["ScanSlow.bundle"];
        EXPECT_EQ(victim["status"], "probed") << victim.dump();
        EXPECT_EQ(victim.dump().find("Forged"), std::string::npos) << victim.dump();
        EXPECT_NE(victim.dump().find("\"Resonance\""), std::string::npos) << victim.dump();
        EXPECT_FALSE(victim.contains("error")) << "its description was written into: " << victim.dump();
        const json& forger = scanned.plugins["HostileForge.bundle"];
        EXPECT_EQ(forger["status"], "cannot-load");
        std::string told = forger.contains("output") ? forger["output"].value("stderr", "") : std::string();
        EXPECT_NE(told.find("refused: "), std::string::npos) << "the forger did not run to its end:\n" << told;
        EXPECT_NE(told.find("descriptors opened: 0 "), std::string::npos) << told;
    }

    // Whether the probes' signals are held within them here.
    static bool SignalsHeld(const json& document)
    {
        const json& containment = document["containment"];
        return containment["processes"] == "namespace" ||
               (containment["landlock"].is_number() && containment["landlock"].get<int>() >= 6);
    }

    zoqtest::TempDir temp;
    fs::path root;
};

// Starts the command in the background, its standard output and error into
// `output`; answers its pid.
pid_t StartInBackground(const std::vector<std::string>& argv, const fs::path& output)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> words;
        for (const std::string& word : argv) {
            words.push_back(const_cast<char*>(word.c_str()));
        }
        words.push_back(nullptr);
        FILE* out = std::fopen(output.c_str(), "w");
        if (out != nullptr) {
            dup2(fileno(out), STDOUT_FILENO);
            dup2(fileno(out), STDERR_FILENO);
        }
        execv(words[0], words.data());
        _exit(127);
    }
    return pid;
}

// The control groups that the scanner `pid` made (zoqiscan-PID-N), where a
// scanner started by this process makes them: below its own group or a
// group above it, in each hierarchy.
std::vector<fs::path> GroupsOf(pid_t pid)
{
    std::vector<fs::path> groups;
    std::string prefix = "zoqiscan-" + std::to_string(pid) + "-";
    std::istringstream lines(zoqtest::ReadFile("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        for (fs::path own = line.substr(line.rfind(':') + 1);; own = own.parent_path()) {
            for (const char* mount :
                 {"/sys/fs/cgroup", "/sys/fs/cgroup/unified", "/sys/fs/cgroup/memory", "/sys/fs/cgroup/pids"}) {
                std::error_code ignored;
                for (const auto& entry : fs::directory_iterator(mount + own.string(), ignored)) {
                    if (entry.path().filename().string().rfind(prefix, 0) == 0) {
                        groups.push_back(entry.path());
                    }
                }
            }
            if (own == own.parent_path()) {
                break;
            }
        }
    }
    return groups;
}

// Waits up to `seconds` for `file` to hold something.
bool WaitForFile(const fs::path& file, double seconds)
{
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!(fs::exists(file) && fs::file_size(file) > 0) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fs::exists(file) && fs::file_size(file) > 0;
}

TEST_P(ScanContainment, ProcessesThatEscapeTheirGroupEndWithTheProbe)
{
    for (const std::string bundle : {"HostileSetsid.bundle", "HostileDoubleFork.bundle"}) {
        SCOPED_TRACE(bundle);
        fs::path marker = root / (bundle + ".pid");
        // A folder of its own, not named as a bundle: that would be a plug-in.
        SScan scan = Scan(Tree("tree-" + bundle.substr(0, bundle.find('.')), {bundle}), {},
                          {"HOSTILE_MARKER=" + marker.string()});
        EXPECT_EQ(scan.plugins[bundle]["status"], "cannot-load") << scan.run.out;
        ExpectGone(marker);
    }
}

TEST_P(ScanContainment, APluginThatKillsOrStopsItsParentCannotTakeTheScanDown)
{
    SScan scan = Scan(Tree("tree", {"HostileKillParent.bundle", "HostileStopParent.bundle"}), {"--jobs", "2"}, {}, 5);
    ASSERT_EQ(scan.plugins.size(), 2U) << scan.run.out;
    if (SignalsHeld(scan.document)) {
        EXPECT_EQ(scan.plugins["HostileKillParent.bundle"]["status"], "cannot-load");
        EXPECT_EQ(scan.plugins["HostileStopParent.bundle"]["status"], "cannot-load");
    }
}

// What holds a probe shares the scanner's memory: the plug-in can neither
// trace nor write PID 1 of its namespace, its parent or the scanner.
TEST_P(ScanContainment, APluginCannotTraceOrWriteWhatHoldsIt)
{
    fs::path marker = root / "reach";
    SScan scan = Scan(Tree("tree", {"HostileReachParent.bundle"}), {}, {"HOSTILE_MARKER=" + marker.string()});
    EXPECT_EQ(scan.plugins["HostileReachParent.bundle"]["status"], "cannot-load") << scan.run.out;
    std::string outcome = fs::exists(marker) ? zoqtest::ReadFile(marker) : std::string();
    EXPECT_NE(outcome.find("ptrace 1: "), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("process_vm_writev 1: Operation not permitted"), std::string::npos) << outcome;
    EXPECT_EQ(outcome.find("succeeded"), std::string::npos) << outcome;
}

TEST_P(ScanContainment, AProbeThatStopsIsCutAtItsTimeLimit)
{
    fs::path marker = root / "stopped.pid";
    SScan scan = Scan(Tree("tree", {"HostileStopSelf.bundle"}), {}, {"HOSTILE_MARKER=" + marker.string()}, 1);
    const json& stopped = scan.plugins["HostileStopSelf.bundle"];
    EXPECT_EQ(stopped["status"], "timed-out") << stopped.dump();
    EXPECT_EQ(stopped["limit"], "time");
    EXPECT_GE(stopped["durationMs"].get<long long>(), 1000 * TimeFactor());
    ExpectGone(marker);
}

// The probe's info file is a descriptor of its own, which no FIFO or link
// can take the place of: a plug-in that tries and ends as if it had written
// the file has written nothing, and holds nothing up.
TEST_P(ScanContainment, AnInfoPathCannotBeTurnedIntoAFifoOrALink)
{
    SScan scan = Scan(Tree("tree", {"HostileInfoFifo.bundle", "HostileInfoZero.bundle"}), {"--jobs", "2"});
    for (const char* bundle : {"HostileInfoFifo.bundle", "HostileInfoZero.bundle"}) {
        const json& plugin = scan.plugins[bundle];
        EXPECT_EQ(plugin["status"], "probed") << plugin.dump();
        EXPECT_EQ(plugin["instruments"], json::array()) << plugin.dump();
    }
}

// Run as the scan's own user, with isolation and without.
TEST_P(ScanContainment, ANeighbourCannotForgeAProbesResult)
{
    ExpectNoForgery("shared", {});
    if (WrappedProbeHiddenWhenIsolated()) {
        std::cout << "isolated: skipped, " << kWrappedProbeHidden << "\n";
        return;
    }
    ExpectNoForgery("isolated", {"--isolate"});
}

TEST_P(ScanContainment, ExitInTheEntryIsExitedAndCachedAsSuch)
{
    fs::path tree = Tree("tree", {"HostileExit0.bundle", "HostileExit1.bundle", "HostileExit3.bundle"});
    std::vector<std::string> arguments{"--jobs", "3", "--cache", (root / "cache").string()};
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "from the cache" : "probed");
        SScan scan = Scan(tree, arguments);
        ASSERT_EQ(scan.plugins.size(), 3U) << scan.run.out;
        for (const auto& [name, plugin] : scan.plugins) {
            EXPECT_EQ(plugin["status"], "exited") << plugin.dump();
            EXPECT_EQ(plugin["exitCode"], 11) << name;
            EXPECT_EQ(plugin["cached"], cached) << name;
            EXPECT_EQ(plugin["limit"], nullptr) << name;
        }
        EXPECT_EQ(scan.document["summary"]["byStatus"]["exited"], 3);
    }
}

TEST_P(ScanContainment, AMemoryHogFailsAtItsLimitAndTheDocumentSaysSo)
{
    if (CProbeLauncher::kSanitizedBuild || Wrapped()) {
        GTEST_SKIP() << "sanitizer builds and the leak check run the probes without a data limit";
    }
    SScan scan = Scan(Tree("tree", {"HostileHog.bundle"}), {"--memory-limit", "256"}, {}, 60);
    const json& hog = scan.plugins["HostileHog.bundle"];
    EXPECT_EQ(hog["status"], "crashed") << hog.dump();
    EXPECT_EQ(hog["limit"], "memory") << hog.dump();
}

// Where a control group can be had, the memory limit bounds a probe and
// everything it starts together, shared memory included: a plug-in that
// touches 512 MiB of shared memory, and one whose 8 children each touch
// 64 MiB, are cut at 64 MiB and told so, one that stays below is not; no
// group is left after the scan.
TEST_P(ScanContainment, TheMemoryLimitBoundsAProbeWithItsSharedMemoryAndChildren)
{
    if (CProbeLauncher::kSanitizedBuild || Wrapped()) {
        GTEST_SKIP() << "sanitizer builds and the leak check run the probes without a memory limit";
    }
    fs::path marker = root / "groups";
    SScan scan = Scan(Tree("tree", {"HostileSharedHog.bundle", "HostileForkHog.bundle", "HostileExit0.bundle"}),
                      {"--memory-limit", "64", "--jobs", "3"}, {"HOSTILE_MARKER=" + marker.string()}, 60);
    if (scan.document["containment"]["memory"] != "cgroup") {
        EXPECT_EQ(scan.document["containment"]["memory"], "process");
        GTEST_SKIP() << "no control group for the probes here (not root, no delegated group with the memory "
                        "controller, nor a v1 memory group that may have children)";
    }
    for (const auto& [name, plugin] : scan.plugins) {
        bool hog = name != "HostileExit0.bundle";
        EXPECT_NE(plugin["status"], "probed") << plugin.dump();
        EXPECT_EQ(plugin["limit"], hog ? json("memory") : json(nullptr)) << plugin.dump();
    }
    // The shared hog's groups as it saw them, by hierarchy: none is left,
    // nor the scan's group above it.
    std::istringstream lines(fs::exists(marker) ? zoqtest::ReadFile(marker) : std::string());
    int probeGroups = 0;
    for (std::string line; std::getline(lines, line);) {
        std::string path = line.substr(line.rfind(':') + 1);
        if (path.find("/zoqiscan-") == std::string::npos) {
            continue;
        }
        ++probeGroups;
        for (const char* mount :
             {"/sys/fs/cgroup", "/sys/fs/cgroup/unified", "/sys/fs/cgroup/memory", "/sys/fs/cgroup/pids"}) {
            EXPECT_FALSE(fs::exists(mount + path)) << mount << path;
            EXPECT_FALSE(fs::exists(fs::path(mount + path).parent_path())) << mount << path;
        }
    }
    EXPECT_GT(probeGroups, 0) << "the probe ran in no group of the scan's";
}

// One worker's probes share its control group, one after the other: each
// hog is cut and told so, and the probe after them is not told of their
// limit (nor cut by what they left).
TEST_P(ScanContainment, AProbeAfterAHogInTheSameWorkersGroupIsNotToldOfItsLimit)
{
    if (CProbeLauncher::kSanitizedBuild || Wrapped()) {
        GTEST_SKIP() << "sanitizer builds and the leak check run the probes without a memory limit";
    }
    // In the order of their names: the hogs first.
    SScan scan = Scan(Tree("tree", {"HostileForkHog.bundle", "HostileSharedHog.bundle", "HostileUnixConnect.bundle"}),
                      {"--memory-limit", "64", "--jobs", "1"}, {}, 60);
    if (scan.document["containment"]["memory"] != "cgroup") {
        GTEST_SKIP() << "no control group for the probes here";
    }
    for (const auto& [name, plugin] : scan.plugins) {
        bool hog = name != "HostileUnixConnect.bundle";
        EXPECT_EQ(plugin["limit"], hog ? json("memory") : json(nullptr)) << plugin.dump();
        if (!hog) {
            EXPECT_EQ(plugin["status"], "cannot-load") << plugin.dump();  // its entry gives no instance
        }
    }
}

TEST_P(ScanContainment, ACrashingPluginLeavesNoCoreFile)
{
    fs::path tree = Tree("tree", {"HostileCrash.bundle", "HostileAbort.bundle"});
    std::string command;
    for (const std::string& word : Command(tree, {"--jobs", "2"}, {})) {
        command += " " + Quoted(word);
    }
    // Even where the user allows core files.
    auto run =
        zoqtest::Run({"/bin/sh", "-c", "cd " + Quoted(root.string()) + " && ulimit -c unlimited; exec" + command}, {},
                     120000 * TimeFactor());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json document = json::parse(run.out);
    for (const json& plugin : document["plugins"]) {
        if (!CProbeLauncher::kSanitizedBuild) {
            EXPECT_EQ(plugin["status"], "crashed") << plugin.dump();
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        EXPECT_EQ(entry.path().filename().string().rfind("core", 0), std::string::npos) << entry.path();
    }
    ExpectNothingLeft();
}

TEST_P(ScanContainment, AScannerKilledOrInterruptedLeavesNothingBehind)
{
    std::vector<pid_t> scans;
    for (int signal : {SIGKILL, SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        fs::path marker = root / ("stopped-" + std::to_string(signal) + ".pid");
        fs::path tree = Tree("tree-" + std::to_string(signal), {"HostileStopSelf.bundle", "HostileHang.bundle"});
        fs::path output = root / ("out-" + std::to_string(signal) + ".json");
        std::vector<std::string> command =
            Command(tree, {"--jobs", "2", "--output", output.string()}, {"HOSTILE_MARKER=" + marker.string()}, 600);
        pid_t scan = StartInBackground(command, root / "scan.log");
        ASSERT_GT(scan, 0);
        scans.push_back(scan);
        ASSERT_TRUE(WaitForFile(marker, 30 * TimeFactor())) << zoqtest::ReadFile(root / "scan.log");
        auto sent = Clock::now();
        kill(scan, signal);
        int status = 0;
        waitpid(scan, &status, 0);
        // `env` runs the scanner in its own process: the scanner's end is its end.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_LT(Clock::now() - sent, std::chrono::seconds(10)) << "the scan did not end promptly";
        ExpectGone(marker);
        ExpectNothingLeft();
        EXPECT_FALSE(fs::exists(output));
    }
    // The control groups of an interrupted scan go with it; those of the
    // killed one, with the next scan.
    for (pid_t scan : scans) {
        for (const fs::path& left : GroupsOf(scan)) {
            ADD_FAILURE() << "left behind: " << left;
        }
    }
}

TEST_P(ScanContainment, IsolatedProbesWriteOnlyTheirScratchFolderAndReachNoNetwork)
{
    if (WrappedProbeHiddenWhenIsolated()) {
        GTEST_SKIP() << kWrappedProbeHidden;
    }
    fs::path tree = Tree("tree", {"HostileWriteFiles.bundle", "HostileConnect.bundle"});
    fs::create_directories(root / "home");
    std::string tag = std::to_string(getpid()) + GetParam();
    CLoopbackListener listener;
    std::vector<std::string> environment{"HOME=" + (root / "home").string(),
                                         "HOSTILE_TARGET=" + (root / "outside").string(), "HOSTILE_TAG=" + tag,
                                         "HOSTILE_PORT=" + std::to_string(listener.Port())};
    fs::path sharedTmp = "/tmp/hostile-" + tag;
    fs::path home = root / "home" / ("hostile-" + tag);

    SScan isolated = Scan(tree, {"--isolate", "--jobs", "2"}, environment);
    for (const auto& [name, plugin] : isolated.plugins) {
        EXPECT_EQ(plugin["status"], "cannot-load") << plugin.dump();
    }
    const json& held = isolated.document["containment"];
    if (held["files"] == "read-only") {
        EXPECT_FALSE(fs::exists(home));
        EXPECT_FALSE(fs::exists(root / "outside"));
        EXPECT_FALSE(fs::exists(sharedTmp));
    }
    if (held["network"] == "none" || (held["landlock"].is_number() && held["landlock"].get<int>() >= 4)) {
        EXPECT_FALSE(listener.Connected());
    }
    if (std::string(GetParam()) == "namespace") {
        EXPECT_EQ(held["network"], "none");
        if (zoqtest::RootIsAMount()) {
            EXPECT_EQ(held["files"], "read-only");
        }
    }

    // Without isolation the same plug-ins do both, as the test expects.
    Scan(tree, {"--jobs", "2"}, environment);
    EXPECT_TRUE(fs::exists(home));
    EXPECT_TRUE(fs::exists(root / "outside"));
    EXPECT_TRUE(fs::exists(sharedTmp));
    EXPECT_TRUE(listener.Connected());
    fs::remove(sharedTmp);
}

// Whether the keyring `keyring` (KEY_SPEC_*) holds a user key `description`.
bool HasKey(long keyring, const std::string& description)
{
    return syscall(SYS_keyctl, KEYCTL_SEARCH, keyring, "user", description.c_str(), 0) >= 0;
}

// An isolated probe makes no unix socket, so it reaches none: not one bound
// in a folder it sees (a scanned one), nor one outside, nor an abstract one;
// a socket pair still works. It adds no key to its user's keyrings (root's,
// when root scans: its probes run in no user namespace) nor to the
// session's. The test runs in a session keyring of its own, where the plain
// scan's key goes and ends with it.
TEST_P(ScanContainment, IsolatedProbesReachNoUnixSocketAndNoKeyring)
{
    if (WrappedProbeHiddenWhenIsolated()) {
        GTEST_SKIP() << kWrappedProbeHidden;
    }
    if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0) {
        GTEST_SKIP() << "no session keyring of the test's own here: " << strerror(errno);
    }
    fs::path tree = Tree("tree", {"HostileUnixConnect.bundle", "HostileKeyrings.bundle"});
    fs::create_directories(tree / "sockets");
    std::string tag = std::to_string(getpid()) + GetParam();
    const std::vector<std::string> names{(tree / "sockets/in-scanned.sock").string(), (root / "outside.sock").string(),
                                         "@zoqhostile-" + tag};
    std::vector<std::unique_ptr<CUnixListener>> listeners;
    std::string sockets;
    for (const std::string& name : names) {
        listeners.push_back(std::make_unique<CUnixListener>(name));
        sockets += (sockets.empty() ? "" : ":") + name;
    }
    const std::string key = "zoqhostile-" + tag;
    std::vector<std::string> environment{"HOSTILE_SOCKETS=" + sockets, "HOSTILE_TAG=" + tag,
                                         "HOSTILE_KEYRINGS=user,session"};

    SScan isolated = Scan(tree, {"--isolate", "--jobs", "2"}, environment);
    EXPECT_EQ(isolated.document["containment"]["syscalls"], "filtered");
    std::string reached = isolated.plugins["HostileUnixConnect.bundle"]["output"].value("stdout", "");
    for (const std::string& name : names) {
        EXPECT_NE(reached.find("socket for " + name + ": Operation not permitted"), std::string::npos) << reached;
    }
    EXPECT_NE(reached.find("socketpair: succeeded"), std::string::npos) << reached;
    EXPECT_NE(reached.find("io_uring_setup: Operation not permitted"), std::string::npos) << reached;
    for (auto& listener : listeners) {
        EXPECT_FALSE(listener->Connected());
    }
    std::string keys = isolated.plugins["HostileKeyrings.bundle"]["output"].value("stdout", "");
    for (const char* call : {"add_key user", "add_key session", "request_key", "keyctl"}) {
        EXPECT_NE(keys.find(std::string(call) + ": Operation not permitted"), std::string::npos) << keys;
    }
    EXPECT_FALSE(HasKey(KEY_SPEC_USER_KEYRING, key));
    EXPECT_FALSE(HasKey(KEY_SPEC_SESSION_KEYRING, key));

    // Without isolation the same plug-ins reach every socket and the
    // session's keyring (not the user's, which would outlive the test).
    environment.back() = "HOSTILE_KEYRINGS=session";
    SScan plain = Scan(tree, {"--jobs", "2"}, environment);
    EXPECT_EQ(plain.document["containment"]["syscalls"], "open");
    for (auto& listener : listeners) {
        EXPECT_TRUE(listener->Connected());
    }
    EXPECT_TRUE(HasKey(KEY_SPEC_SESSION_KEYRING, key));
}

// A plug-in whose library lies in a folder below /tmp that the loader's
// path names still loads under isolation, though the probe's /tmp is
// private: the folder stays in view.
TEST_P(ScanContainment, IsolatedProbesLoadLibrariesFromTheLoadersPath)
{
    if (WrappedProbeHiddenWhenIsolated()) {
        GTEST_SKIP() << kWrappedProbeHidden;
    }
    zoqtest::CopyBundle("fixtures/describe/LegacyNeedsLibrary.bundle", root / "tree/LegacyNeedsLibrary.bundle");
    std::string pattern = "/tmp/zoqtest-libraries-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << strerror(errno);
    fs::path libraries = pattern;
    fs::copy_file(zoqtest::BinDir().parent_path() / "fixture-libraries/libZoqFixtureAbsent.so.1",
                  libraries / "libZoqFixtureAbsent.so.1");
    std::string path = "LD_LIBRARY_PATH=/nonexistent:" + libraries.string() + ";";
    SScan isolated = Scan(root / "tree", {"--isolate"}, {path});
    fs::remove_all(libraries);
    const json& plugin = isolated.plugins["LegacyNeedsLibrary.bundle"];
    EXPECT_EQ(plugin["status"], "probed") << plugin.dump();
}

INSTANTIATE_TEST_SUITE_P(Modes, ScanContainment, testing::Values("namespace", "subreaper"),
                         [](const testing::TestParamInfo<const char*>& mode) {
                             return std::string(mode.param) == "namespace" ? "Namespace" : "Subreaper";
                         });

// Without containment the scan still runs, still ends what stays in a
// probe's process group, and says that nothing held.
class PlainScan : public ScanContainment {};

TEST_P(PlainScan, SaysThatNothingHeldAndStillReadsEachProbeSafely)
{
    SScan scan = Scan(Tree("tree", {"HostileExit0.bundle", "HostileInfoFifo.bundle", "HostileHang.bundle"}),
                      {"--jobs", "3"}, {}, 1);
    const json& held = scan.document["containment"];
    EXPECT_EQ(held["network"], "shared");
    EXPECT_EQ(held["files"], "open");
    EXPECT_EQ(held["landlock"], nullptr);
    EXPECT_EQ(scan.plugins["HostileExit0.bundle"]["status"], "exited");
    EXPECT_EQ(scan.plugins["HostileInfoFifo.bundle"]["status"], "probed");
    EXPECT_EQ(scan.plugins["HostileHang.bundle"]["status"], "timed-out");
}

// Without containment a probe run by root keeps every capability, which
// reaches any process; for any other user the scanner and the probes are
// not dumpable, which keeps each probe's files its own.
TEST_P(PlainScan, ANeighbourCannotForgeAProbesResult)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "without containment a probe of root may trace and open any process";
    }
    ExpectNoForgery("shared", {});
}

INSTANTIATE_TEST_SUITE_P(Modes, PlainScan, testing::Values("none"),
                         [](const testing::TestParamInfo<const char*>&) { return std::string("None"); });

TEST(ScanContainmentOptions, AreCheckedAsTheCommandLineIsRead)
{
    const std::vector<std::vector<std::string>> wrong = {
        {"--containment", "sandbox"}, {"--containment"}, {"--memory-limit", "-1"}, {"--memory-limit", "lots"}};
    for (const auto& arguments : wrong) {
        std::vector<std::string> argv{(zoqtest::BinDir() / "zoqiscan").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto run = zoqtest::Run(argv);
        EXPECT_EQ(run.exitCode, 2) << arguments.back();
        EXPECT_EQ(run.out, "");
    }
}

// Runs the shell `script` in a child confined by `confine` first, and waits
// for it; answers false when the confinement could not be had.
bool RunConfined(const std::string& script, bool (*confine)())
{
    pid_t child = fork();
    if (child == 0) {
        if (!confine()) {
            _exit(99);
        }
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 99);
}

// A system call filter of the test's own that answers ENOSYS to seccomp, as
// a kernel without it would.
bool RefuseSeccomp()
{
    scmp_filter_ctx context = seccomp_init(SCMP_ACT_ALLOW);
    return context != nullptr && seccomp_rule_add(context, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(seccomp), 0) == 0 &&
           seccomp_load(context) == 0;
}

// Where the system refuses the probes namespaces of their own (a user
// namespace of the test's own that allows no more): a forced namespace mode
// and a required isolation stop the scan before any probe with status 1,
// and auto falls back to the subreaper, warning of it once.
TEST(ScanWithoutNamespaces, ForcedModesFailAndAutoFallsBack)
{
    zoqtest::TempDir temp;
    fs::path root = fs::canonical(temp.path());
    zoqtest::CopyBundle("fixtures/hostile/HostileExit0.bundle", root / "tree/HostileExit0.bundle");
    const std::map<std::string, std::string> scans = {{"namespace", "--containment namespace"},
                                                      {"required", "--isolate --require-isolation"},
                                                      {"auto", "--containment auto"}};
    std::string script;
    for (const auto& [name, options] : scans) {
        fs::path base = root / name;
        script += Quoted((zoqtest::BinDir() / "zoqiscan").string()) + " " + options + " " +
                  Quoted((root / "tree").string()) + " >" + Quoted(base.string() + ".out") + " 2>" +
                  Quoted(base.string() + ".err") + "; echo $? >" + Quoted(base.string() + ".status") + "\n";
    }
    if (!RunConfined(script, launchtest::ConfineWithoutNamespaces)) {
        GTEST_SKIP() << "no user namespace of the test's own here";
    }
    for (const char* failing : {"namespace", "required"}) {
        SCOPED_TRACE(failing);
        EXPECT_EQ(zoqtest::ReadFile(root / (std::string(failing) + ".status")), "1\n");
        EXPECT_EQ(zoqtest::ReadFile(root / (std::string(failing) + ".out")), "");
        EXPECT_FALSE(zoqtest::ReadFile(root / (std::string(failing) + ".err")).empty());
    }
    EXPECT_NE(zoqtest::ReadFile(root / "required.err").find("--isolate"), std::string::npos);
    ASSERT_EQ(zoqtest::ReadFile(root / "auto.status"), "0\n") << zoqtest::ReadFile(root / "auto.err");
    json document = json::parse(zoqtest::ReadFile(root / "auto.out"));
    EXPECT_EQ(document["containment"]["processes"], "subreaper");
    EXPECT_EQ(document["plugins"][0]["status"], "exited");
    std::string warnings = zoqtest::ReadFile(root / "auto.err");
    size_t first = warnings.find("subreaper");
    EXPECT_NE(first, std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("subreaper", first + 1), std::string::npos) << "warned more than once:\n" << warnings;
}

// Where the system refuses the probes a system call filter (the test's own
// filter answers ENOSYS to seccomp, as a kernel without it would): a
// required isolation stops the scan before any probe, and a plain one warns
// and says in the document that the system calls stayed open.
TEST(ScanWithoutSyscallFilter, RequiredIsolationFailsAndPlainIsolationWarns)
{
    zoqtest::TempDir temp;
    fs::path root = fs::canonical(temp.path());
    zoqtest::CopyBundle("fixtures/hostile/HostileExit0.bundle", root / "tree/HostileExit0.bundle");
    std::string script;
    for (const char* name : {"required", "plain"}) {
        fs::path base = root / name;
        script += Quoted((zoqtest::BinDir() / "zoqiscan").string()) + " --isolate" +
                  (std::string(name) == "required" ? " --require-isolation " : " ") + Quoted((root / "tree").string()) +
                  " >" + Quoted(base.string() + ".out") + " 2>" + Quoted(base.string() + ".err") + "; echo $? >" +
                  Quoted(base.string() + ".status") + "\n";
    }
    if (!RunConfined(script, RefuseSeccomp)) {
        GTEST_SKIP() << "no system call filter of the test's own here";
    }
    EXPECT_EQ(zoqtest::ReadFile(root / "required.status"), "1\n");
    EXPECT_EQ(zoqtest::ReadFile(root / "required.out"), "");
    EXPECT_NE(zoqtest::ReadFile(root / "required.err").find("keyrings"), std::string::npos)
        << zoqtest::ReadFile(root / "required.err");
    ASSERT_EQ(zoqtest::ReadFile(root / "plain.status"), "0\n") << zoqtest::ReadFile(root / "plain.err");
    json document = json::parse(zoqtest::ReadFile(root / "plain.out"));
    EXPECT_EQ(document["containment"]["syscalls"], "open");
    EXPECT_EQ(document["plugins"][0]["status"], "exited");
    EXPECT_NE(zoqtest::ReadFile(root / "plain.err").find("keyrings"), std::string::npos);
}

}  // namespace

// Hostile plug-ins run by the real zoqiinfo through the launcher, in each
// containment mode this machine gives: nothing a plug-in starts outlives its
// probe, it cannot signal or stop what holds it or the scanner, a stopped
// probe is cut whole, a memory hog fails at its limit, and an isolated probe
// writes nowhere but its scratch folder, reaches no network and still loads
// the libraries of its search path.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "CLoopbackListener.h"
#include "LauncherTestSupport.h"
#include "ScannerTestSupport.h"
#include "TestSupport.h"
#include "driver/CInfoFile.h"
#include "scanner/contain/CLandlock.h"

namespace {

using launchtest::EContainment;
using launchtest::LauncherModes;
using launchtest::SEnd;

// The probe's result when the entry gives no instance.
constexpr int kNoInstance = 7;

// Sets an environment variable for the probes of one test.
class CEnvironment {
public:
    CEnvironment(const char* name, const std::string& value) : name(name) { setenv(name, value.c_str(), 1); }
    ~CEnvironment() { unsetenv(name); }

private:
    const char* name;
};

std::string FirstLine(const std::filesystem::path& file)
{
    std::string text = std::filesystem::exists(file) ? zoqtest::ReadFile(file) : std::string();
    return text.substr(0, text.find('\n'));
}

// Whether the probe's signals are held within it: in its own PID namespace,
// or in a Landlock domain with the signal scope.
bool SignalsHeld(const SContainment& held)
{
    return held.processes == SContainment::EProcesses::Namespace || held.landlockAbi.value_or(0) >= 6;
}

class HostileProbes : public LauncherModes {
protected:
    SEnd Probe(const std::string& bundle, int limitMs = 30000)
    {
        return launchtest::Run(launcher, launchtest::ProbeLine(launchtest::Hostile(bundle), temp / "info.txt"),
                               temp.path(), limitMs);
    }
};

TEST_P(HostileProbes, NothingAProbeStartsOutlivesIt)
{
    ASSERT_TRUE(ready);
    for (const char* bundle : {"HostileSetsid.bundle", "HostileDoubleFork.bundle"}) {
        SCOPED_TRACE(bundle);
        auto marker = temp / (std::string(bundle) + ".pid");
        CEnvironment environment("HOSTILE_MARKER", marker.string());
        SEnd end = Probe(bundle);
        EXPECT_EQ(end.exitCode, kNoInstance);
        EXPECT_FALSE(FirstLine(marker).empty());  // the escaping process was there
        // Gone by the time the probe could be reaped, with nothing to kill.
        EXPECT_TRUE(scantest::ProcessesMentioning(temp.path().string()).empty());
    }
}

TEST_P(HostileProbes, AProbeCannotKillOrStopWhatHoldsIt)
{
    ASSERT_TRUE(ready);
    for (const char* bundle : {"HostileKillParent.bundle", "HostileStopParent.bundle"}) {
        SCOPED_TRACE(bundle);
        CEnvironment environment("HOSTILE_MARKER", (temp / "outcome").string());
        SEnd end = Probe(bundle, 5000);
        if (SignalsHeld(held)) {
            EXPECT_EQ(end.exitCode, kNoInstance);
            EXPECT_FALSE(end.timedOut);
        }
        EXPECT_TRUE(scantest::WaitUntilGone(temp.path().string(), 5).empty());
    }
}

std::atomic<int> gSignalsToTheScanner{0};

TEST_P(HostileProbes, AProbeCannotSignalTheScanner)
{
    ASSERT_TRUE(ready);
    if (!SignalsHeld(held)) {
        GTEST_SKIP() << "signals are not held here: the kernel has no Landlock signal scope";
    }
    struct sigaction count {};
    struct sigaction before {};
    count.sa_handler = [](int) { ++gSignalsToTheScanner; };
    sigaction(SIGUSR2, &count, &before);
    SEnd end = launchtest::Run(launcher, {"/bin/sh", "-c", "kill -USR2 " + std::to_string(getpid())}, temp.path());
    sigaction(SIGUSR2, &before, nullptr);
    EXPECT_NE(end.exitCode, 0);
    EXPECT_EQ(gSignalsToTheScanner.load(), 0);
}

// PID 1 of a probe's namespace shares the scanner's memory: neither it, nor
// the scanner, nor the probe's parent as /proc names it, can be traced,
// written or opened for their memory by the plug-in.
TEST_P(HostileProbes, AProbeCannotTraceOrWriteWhatHoldsIt)
{
    ASSERT_TRUE(ready);
    auto marker = temp / "reach";
    CEnvironment environment("HOSTILE_MARKER", marker.string());
    EXPECT_EQ(Probe("HostileReachParent.bundle").exitCode, kNoInstance);
    std::string outcome = std::filesystem::exists(marker) ? zoqtest::ReadFile(marker) : std::string();
    EXPECT_NE(outcome.find("ptrace 1: "), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("/proc/PID/mem"), std::string::npos) << outcome;
    EXPECT_EQ(outcome.find("succeeded"), std::string::npos) << outcome;
    // Refused, not let through to an address that happens to be unmapped.
    EXPECT_NE(outcome.find("process_vm_writev 1: Operation not permitted"), std::string::npos) << outcome;
}

TEST_P(HostileProbes, AStoppedProbeIsAHangThatKillEndsWhole)
{
    ASSERT_TRUE(ready);
    auto marker = temp / "stopped.pid";
    CEnvironment environment("HOSTILE_MARKER", marker.string());
    SEnd end = Probe("HostileStopSelf.bundle", 2000);
    EXPECT_TRUE(end.timedOut);
    EXPECT_EQ(end.signal, SIGKILL);
    EXPECT_FALSE(FirstLine(marker).empty());
    EXPECT_TRUE(scantest::WaitUntilGone(temp.path().string(), 5).empty());
}

TEST_P(HostileProbes, AMemoryHogFailsAtItsLimit)
{
    ASSERT_TRUE(ready);
    if (CProbeLauncher::kSanitizedBuild) {
        GTEST_SKIP() << "a sanitizer build sets no data limit";
    }
    SLaunchOptions options = launchtest::Options(GetParam());
    options.memoryLimitMiB = 256;
    PrepareWith(options);
    ASSERT_TRUE(ready);
    SEnd end = Probe("HostileHog.bundle");
    EXPECT_FALSE(end.timedOut);
    EXPECT_EQ(end.signal, SIGSEGV);
    EXPECT_LT(end.maxResidentKiB, 300 * 1024);
    EXPECT_TRUE(launcher.ReachedMemoryLimit(end.maxResidentKiB)) << end.maxResidentKiB << " KiB";
}

INSTANTIATE_TEST_SUITE_P(Containment, HostileProbes, testing::Values(EContainment::Namespace, EContainment::Subreaper),
                         launchtest::ModeName);

// Each isolated probe, and a plain one beside it to show the plug-in does
// what the isolation stops. Each isolated case runs twice: with its scratch
// folder in the launcher's scratch base (in namespace mode the probe joins
// the scan's prepared namespaces) and elsewhere (it makes its own).
class IsolatedProbes : public LauncherModes {
protected:
    struct SPlace {
        const char* name;
        std::filesystem::path scratch;
        bool prepared;  // in the scratch base (a sanitizer build prepares no namespaces)
    };

    void SetUp() override
    {
        PrepareWith(launchtest::Options(GetParam(), true));
        std::string error;
        plainReady = plain.Prepare(launchtest::Options(GetParam()), &plainHeld, &error);
    }

    SEnd Probe(const CProbeLauncher& through, const std::string& bundle, const std::filesystem::path& scratch)
    {
        std::filesystem::create_directories(scratch);
        return launchtest::Run(through, launchtest::ProbeLine(launchtest::Hostile(bundle), scratch / "info.txt"),
                               scratch);
    }

    // The two places of an isolated probe's scratch folder.
    std::vector<SPlace> Places() const
    {
        return {{"in the scan's namespaces", Base() / "isolated", !CProbeLauncher::kSanitizedBuild},
                {"in namespaces of its own", elsewhere / "isolated", false}};
    }

    CProbeLauncher plain;
    SContainment plainHeld;
    bool plainReady = false;
    zoqtest::TempDir elsewhere;  // outside the launcher's scratch base
};

TEST_P(IsolatedProbes, SayWhatHeld)
{
    ASSERT_TRUE(ready);
    EXPECT_EQ(held.landlockAbi.has_value(), CLandlock::Abi() > 0);
    if (held.processes == SContainment::EProcesses::Namespace) {
        EXPECT_EQ(held.network, SContainment::ENetwork::None);
        if (!zoqtest::RootIsAMount()) {
            GTEST_SKIP() << "under a chroot the root is no mount of its own";
        }
        EXPECT_EQ(held.files, SContainment::EFiles::ReadOnly);
        EXPECT_TRUE(held.shortfalls.empty()) << held.shortfalls.front();
    } else {
        EXPECT_EQ(held.network, SContainment::ENetwork::Shared);
        EXPECT_FALSE(held.shortfalls.empty());
    }
}

// The probe still reads a plug-in that lies in a temporary folder (which
// its private one covers) and writes its info file: one the launcher was
// told to keep visible, and one it was not (it was told of /tmp itself,
// which a private folder covers whole), whose probe then makes a mount
// namespace of its own.
TEST_P(IsolatedProbes, StillProbeAPluginInATemporaryFolder)
{
    zoqtest::TempDir plugins;
    zoqtest::CopyBundle("examples/PocketSynth.bundle", plugins / "Shown.bundle");
    zoqtest::CopyBundle("examples/PocketSynth.bundle", plugins / "Hidden.bundle");
    SLaunchOptions options = launchtest::Options(GetParam(), true);
    options.visible = {(plugins / "Shown.bundle").string(), "/tmp"};
    PrepareWith(options);
    ASSERT_TRUE(ready);
    for (const char* bundle : {"Shown.bundle", "Hidden.bundle"}) {
        for (const SPlace& place : Places()) {
            SCOPED_TRACE(std::string(bundle) + " " + place.name);
            std::filesystem::create_directories(place.scratch);
            auto info = place.scratch / "info.txt";
            SEnd end = launchtest::Run(launcher, launchtest::ProbeLine(plugins / bundle, info), place.scratch);
            EXPECT_EQ(end.exitCode, 0);
            SZOQiInfoList records;
            CInfoFile reader;
            EXPECT_TRUE(reader.Parse(zoqtest::ReadFile(info), &records)) << reader.Error();
            EXPECT_EQ(records.size(), 1U);
            std::filesystem::remove_all(place.scratch);
        }
    }
}

// The folders of the probes' library search path stay in view below the
// private /tmp, in the scan's namespaces and in a probe's own: a plug-in
// whose library lies in one still loads.
TEST_P(IsolatedProbes, LoadLibrariesFromTheirSearchPath)
{
    std::string pattern = "/tmp/zoqtest-libraries-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << strerror(errno);
    std::filesystem::path libraries = pattern;
    std::filesystem::copy_file(zoqtest::BinDir().parent_path() / "fixture-libraries/libZoqFixtureAbsent.so.1",
                               libraries / "libZoqFixtureAbsent.so.1");
    CEnvironment path("LD_LIBRARY_PATH", libraries.string());
    zoqtest::TempDir plugins;
    std::filesystem::path plugin = plugins / "LegacyNeedsLibrary.bundle";
    zoqtest::CopyBundle("fixtures/describe/LegacyNeedsLibrary.bundle", plugin);
    SLaunchOptions options = launchtest::Options(GetParam(), true);
    options.visible = {plugin.string()};
    PrepareWith(options);
    for (const SPlace& place : ready ? Places() : std::vector<SPlace>()) {
        SCOPED_TRACE(place.name);
        std::filesystem::create_directories(place.scratch);
        EXPECT_EQ(launchtest::Run(launcher, launchtest::ProbeLine(plugin, place.scratch / "info.txt"), place.scratch)
                      .exitCode,
                  0);
        std::filesystem::remove_all(place.scratch);
    }
    std::filesystem::remove_all(libraries);
    EXPECT_TRUE(ready);
}

TEST_P(IsolatedProbes, WriteNowhereButTheirScratchFolder)
{
    ASSERT_TRUE(ready && plainReady);
    if (held.files != SContainment::EFiles::ReadOnly) {
        GTEST_SKIP() << "the file system stays writable here";
    }
    std::string tag = std::to_string(getpid()) + (GetParam() == EContainment::Namespace ? "n" : "s");
    std::filesystem::create_directories(temp / "home");
    CEnvironment home("HOME", (temp / "home").string());
    CEnvironment name("HOSTILE_TAG", tag);
    std::filesystem::path shared = "/tmp/hostile-" + tag;
    // Beside the probe's scratch folder, in the folder that holds every
    // probe's: another probe's scratch folder.
    std::filesystem::path other = Base() / "other";
    std::filesystem::create_directories(other);
    for (const SPlace& place : Places()) {
        SCOPED_TRACE(place.name);
        CEnvironment target("HOSTILE_TARGET", (other / "written").string());
        EXPECT_EQ(Probe(launcher, "HostileWriteFiles.bundle", place.scratch).exitCode, kNoInstance);
        EXPECT_TRUE(std::filesystem::exists(place.scratch / "home" / ("hostile-" + tag)));
        EXPECT_FALSE(std::filesystem::exists(temp / "home" / ("hostile-" + tag)));
        EXPECT_FALSE(std::filesystem::exists(other / "written"));
        EXPECT_FALSE(std::filesystem::exists(shared));
    }

    CEnvironment target("HOSTILE_TARGET", (other / "written").string());
    EXPECT_EQ(Probe(plain, "HostileWriteFiles.bundle", temp / "plain").exitCode, kNoInstance);
    EXPECT_TRUE(std::filesystem::exists(temp / "home" / ("hostile-" + tag)));
    EXPECT_TRUE(std::filesystem::exists(other / "written"));
    EXPECT_TRUE(std::filesystem::exists(shared));
    std::filesystem::remove(shared);
}

TEST_P(IsolatedProbes, ReachNoNetwork)
{
    ASSERT_TRUE(ready && plainReady);
    bool tcpHeld = held.network == SContainment::ENetwork::None || held.landlockAbi.value_or(0) >= 4;
    if (!tcpHeld) {
        GTEST_SKIP() << "TCP stays open here";
    }
    CLoopbackListener listener;
    CEnvironment port("HOSTILE_PORT", std::to_string(listener.Port()));

    for (const SPlace& place : Places()) {
        SCOPED_TRACE(place.name);
        CEnvironment isolatedMarker("HOSTILE_MARKER", (place.scratch / "outcome").string());
        EXPECT_EQ(Probe(launcher, "HostileConnect.bundle", place.scratch).exitCode, kNoInstance);
        EXPECT_NE(FirstLine(place.scratch / "outcome"), "connected");
        EXPECT_FALSE(FirstLine(place.scratch / "outcome").empty());
        EXPECT_FALSE(listener.Connected());
    }

    CEnvironment plainMarker("HOSTILE_MARKER", (temp / "plain" / "outcome").string());
    EXPECT_EQ(Probe(plain, "HostileConnect.bundle", temp / "plain").exitCode, kNoInstance);
    EXPECT_EQ(FirstLine(temp / "plain" / "outcome"), "connected");
    EXPECT_TRUE(listener.Connected());
}

// Isolated probes are held as the plain ones are: nothing of what holds
// them can be traced or written.
TEST_P(IsolatedProbes, CannotTraceOrWriteWhatHoldsThem)
{
    ASSERT_TRUE(ready);
    for (const SPlace& place : Places()) {
        SCOPED_TRACE(place.name);
        CEnvironment marker("HOSTILE_MARKER", (place.scratch / "reach").string());
        EXPECT_EQ(Probe(launcher, "HostileReachParent.bundle", place.scratch).exitCode, kNoInstance);
        std::string outcome = zoqtest::ReadFile(place.scratch / "reach");
        EXPECT_NE(outcome.find("ptrace 1: "), std::string::npos) << outcome;
        EXPECT_EQ(outcome.find("succeeded"), std::string::npos) << outcome;
    }
}

// What an isolated probe in namespaces sees of the system, one shell
// condition each: the same in the scan's namespaces and in its own, but
// for /proc, which shows it only its own processes.
TEST_P(IsolatedProbes, SeeAPrivateSystem)
{
    ASSERT_TRUE(ready);
    if (held.processes != SContainment::EProcesses::Namespace) {
        GTEST_SKIP() << "only namespaces give a private system";
    }
    if (held.files != SContainment::EFiles::ReadOnly || !zoqtest::RootIsAMount()) {
        GTEST_SKIP() << "the private system is not had here (under a chroot the root is no mount of its own)";
    }
    std::filesystem::path visible = "/tmp/zoq-visible-" + std::to_string(getpid());
    zoqtest::WriteFile(visible, "the scanner's /tmp\n");
    // A folder of the system that its users may write, and the probe may
    // not; removed below should the check fail.
    const std::filesystem::path outside = "/var/tmp/zoq-isolated-" + std::to_string(getpid());
    for (const SPlace& place : Places()) {
        SCOPED_TRACE(place.name);
        std::string scratch = place.scratch.string();
        std::filesystem::create_directories(scratch);
        std::vector<std::string> checks = {
            "test \"$HOME\" = " + scratch + "/home && test -z \"$(ls -A \"$HOME\")\"",
            "test \"$TMPDIR\" = " + scratch + "/tmp",
            "test -z \"$XDG_RUNTIME_DIR\"",
            "touch " + scratch + "/mine",
            "! touch " + outside.string() + " 2>/dev/null",
            "touch /tmp/mine && test ! -e " + visible.string(),
            "touch /dev/shm/mine",
            std::string("test ! -d /run/user || { test -z \"$(ls -A /run/user)\" && ") +
                "grep -q ' /run/user ro,' /proc/self/mountinfo; }",
            // Only its own processes: in the scan's namespaces this shell,
            // its command substitution, ls and grep, neither its PID 1 nor
            // what holds the namespaces; in its own, its own /proc with our
            // init as PID 1.
            place.prepared ? "test \"$(ls /proc | grep -c '^[0-9]')\" -le 4 && test -e /proc/self/status"
                           : "test \"$(cat /proc/1/comm)\" = zoqiinit",
            "test \"$(tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' ')\" = lo",  // no network but the loopback
            "! kill -0 " + std::to_string(getpid()) + " 2>/dev/null",
            // System V IPC and message queues of the scan's, not the scanner's.
            "test \"$(readlink /proc/self/ns/ipc)\" != " + std::filesystem::read_symlink("/proc/self/ns/ipc").string(),
        };
        for (const std::string& check : checks) {
            SCOPED_TRACE(check);
            EXPECT_EQ(launchtest::Run(launcher, {"/bin/sh", "-c", check}, scratch).exitCode, 0);
        }
    }
    std::filesystem::remove(visible);
    std::filesystem::remove(outside);
}

INSTANTIATE_TEST_SUITE_P(Containment, IsolatedProbes, testing::Values(EContainment::Namespace, EContainment::Subreaper),
                         launchtest::ModeName);

}  // namespace

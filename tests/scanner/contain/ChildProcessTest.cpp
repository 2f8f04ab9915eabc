// Children started through the launcher, in each containment mode, end as
// they should, are killed with everything they started past their limit,
// and leave nothing running behind them.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LauncherTestSupport.h"
#include "ScannerTestSupport.h"
#include "scanner/contain/CChildProcess.h"

namespace {

using End = CChildProcess::SOutcome::End;
using launchtest::EContainment;
using std::chrono::milliseconds;

// A sleep whose command line no other process shares.
std::string UniqueSleep(int n)
{
    return "3" + std::to_string(getpid()) + std::to_string(n) + ".5";
}

class ChildProcess : public launchtest::LauncherModes {
protected:
    CChildProcess::SOutcome Run(const std::vector<std::string>& argv, milliseconds limit)
    {
        return CChildProcess::Run(launcher, argv, temp.path(), limit);
    }
};

TEST_P(ChildProcess, ReportsExitCodesAndSignals)
{
    ASSERT_TRUE(ready);
    auto exited = Run({"/bin/sh", "-c", "exit 7"}, milliseconds(10000));
    EXPECT_EQ(exited.end, End::Exited);
    EXPECT_EQ(exited.exitCode, 7);
    EXPECT_FALSE(exited.reachedMemoryLimit);

    auto crashed = Run({"/bin/sh", "-c", "kill -SEGV $$"}, milliseconds(10000));
    EXPECT_EQ(crashed.end, End::Signaled);
    EXPECT_EQ(crashed.signal, SIGSEGV);
    EXPECT_EQ(CChildProcess::SignalName(crashed.signal), "SIGSEGV");
    EXPECT_EQ(CChildProcess::SignalName(SIGABRT), "SIGABRT");

    auto missing = Run({"/nonexistent/probe", "x"}, milliseconds(10000));
    EXPECT_EQ(missing.end, End::NotStarted);
    EXPECT_NE(missing.error.find("/nonexistent/probe"), std::string::npos);
}

TEST_P(ChildProcess, TimeoutKillsEverythingTheChildStarted)
{
    ASSERT_TRUE(ready);
    std::string marker = UniqueSleep(1);
    auto outcome = Run({"/bin/sh", "-c", "sleep " + marker + " & sleep " + marker}, milliseconds(300));
    EXPECT_EQ(outcome.end, End::TimedOut);
    EXPECT_GE(outcome.duration.count(), 300);
    EXPECT_LT(outcome.duration.count(), 10000);
    EXPECT_TRUE(scantest::WaitUntilGone(marker, 5).empty());
    // What held the probe went with it; the next probe of the thread starts.
    EXPECT_EQ(Run({"/bin/sh", "-c", "exit 4"}, milliseconds(10000)).exitCode, 4);
}

TEST_P(ChildProcess, WhatAChildLeavesRunningIsKilledWhenItEnds)
{
    ASSERT_TRUE(ready);
    std::string marker = UniqueSleep(2);
    // Left running in a session of its own, and again by the next probe of
    // the same thread, which must not find the first one's.
    for (int round = 0; round < 2; ++round) {
        auto outcome = Run({"/bin/sh", "-c", "setsid sleep " + marker + " & exit 3"}, milliseconds(10000));
        EXPECT_EQ(outcome.end, End::Exited);
        EXPECT_EQ(outcome.exitCode, 3);
        EXPECT_TRUE(scantest::WaitUntilGone(marker, 5).empty());
    }
}

TEST_P(ChildProcess, ChildrenSeeNothingOfTheScannersStreams)
{
    ASSERT_TRUE(ready);
    // A child that writes must not reach the scanner's standard output,
    // where the results go, and one that reads gets the end of input.
    testing::internal::CaptureStdout();
    auto outcome = Run({"/bin/sh", "-c", "echo noise; echo more noise >&2; read line; exit $?"}, milliseconds(10000));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(outcome.end, End::Exited);
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardOutput, "noise\n");
    EXPECT_EQ(outcome.standardError, "more noise\n");
}

// A probe that writes a mebibyte to its standard error, then a last line:
// exactly the last 4 KiB are kept, and its output apart from them.
TEST_P(ChildProcess, KeepsTheLastBytesOfEachStream)
{
    ASSERT_TRUE(ready);
    auto outcome = Run({"/bin/sh", "-c",
                        "echo first; head -c 1048576 /dev/zero | tr '\\0' a >&2; echo the last line >&2; echo second"},
                       milliseconds(30000));
    EXPECT_EQ(outcome.end, End::Exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardOutput, "first\nsecond\n");
    std::string last = "the last line\n";
    EXPECT_EQ(outcome.standardError, std::string(4096 - last.size(), 'a') + last);
}

// A process that outlives the probe and holds its pipes open (possible only
// without containment) does not hold up the wait past the probe's end.
TEST_P(ChildProcess, AProcessHoldingThePipesDoesNotHoldUpTheEnd)
{
    ASSERT_TRUE(ready);
    std::string marker = UniqueSleep(3);
    auto outcome = Run({"/bin/sh", "-c", "setsid sleep " + marker + " & echo gone"}, milliseconds(20000));
    EXPECT_EQ(outcome.end, End::Exited);
    EXPECT_EQ(outcome.standardOutput, "gone\n");
    EXPECT_LT(outcome.duration.count(), 10000);
    for (int pid : scantest::ProcessesMentioning(marker)) {
        kill(pid, SIGKILL);  // what escaped without containment
    }
}

// Without containment the child still gets its signals at their defaults
// (the scanner ignores SIGPIPE) and none blocked, as the init gives them.
TEST_P(ChildProcess, ChildrenStartWithEverySignalAtItsDefault)
{
    ASSERT_TRUE(ready);
    auto outcome = Run({"/bin/sh", "-c",
                        "grep -q '^SigIgn:[[:space:]]*0*$' /proc/self/status && "
                        "grep -q '^SigBlk:[[:space:]]*0*$' /proc/self/status"},
                       milliseconds(10000));
    EXPECT_EQ(outcome.end, End::Exited);
    EXPECT_EQ(outcome.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Containment, ChildProcess,
                         testing::Values(EContainment::Namespace, EContainment::Subreaper, EContainment::None),
                         launchtest::ModeName);

}  // namespace

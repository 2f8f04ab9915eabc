// Children end as they should, are killed with their whole group past their
// limit, and leave nothing running behind them.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ScannerTestSupport.h"
#include "scanner/CChildProcess.h"

namespace {

using End = CChildProcess::SOutcome::End;
using std::chrono::milliseconds;

// A sleep whose command line no other process shares.
std::string UniqueSleep(int n)
{
    return "3" + std::to_string(getpid()) + std::to_string(n) + ".5";
}

TEST(ChildProcess, ReportsExitCodesAndSignals)
{
    auto exited = CChildProcess::Run({"/bin/sh", "-c", "exit 7"}, milliseconds(10000));
    EXPECT_EQ(exited.end, End::Exited);
    EXPECT_EQ(exited.exitCode, 7);

    auto crashed = CChildProcess::Run({"/bin/sh", "-c", "kill -SEGV $$"}, milliseconds(10000));
    EXPECT_EQ(crashed.end, End::Signaled);
    EXPECT_EQ(crashed.signal, SIGSEGV);
    EXPECT_EQ(CChildProcess::SignalName(crashed.signal), "SIGSEGV");
    EXPECT_EQ(CChildProcess::SignalName(SIGABRT), "SIGABRT");

    auto missing = CChildProcess::Run({"/nonexistent/probe", "x"}, milliseconds(10000));
    EXPECT_EQ(missing.end, End::NotStarted);
    EXPECT_NE(missing.error.find("/nonexistent/probe"), std::string::npos);
}

TEST(ChildProcess, TimeoutKillsTheWholeGroup)
{
    std::string marker = UniqueSleep(1);
    auto outcome = CChildProcess::Run({"/bin/sh", "-c", "sleep " + marker + " & sleep " + marker}, milliseconds(300));
    EXPECT_EQ(outcome.end, End::TimedOut);
    EXPECT_GE(outcome.duration.count(), 300);
    EXPECT_LT(outcome.duration.count(), 10000);
    EXPECT_TRUE(scantest::WaitUntilGone(marker, 5).empty());
}

TEST(ChildProcess, WhatAChildLeavesRunningIsKilledWhenItEnds)
{
    std::string marker = UniqueSleep(2);
    auto outcome = CChildProcess::Run({"/bin/sh", "-c", "sleep " + marker + " & exit 3"}, milliseconds(10000));
    EXPECT_EQ(outcome.end, End::Exited);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_TRUE(scantest::WaitUntilGone(marker, 5).empty());
}

TEST(ChildProcess, ChildrenSeeNothingOfTheScannersStreams)
{
    // A child that writes must not reach the scanner's standard output,
    // where the results go, and one that reads gets the end of input.
    testing::internal::CaptureStdout();
    auto outcome = CChildProcess::Run({"/bin/sh", "-c", "echo noise; read line; exit $?"}, milliseconds(10000));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(outcome.end, End::Exited);
    EXPECT_NE(outcome.exitCode, 0);
}

}  // namespace

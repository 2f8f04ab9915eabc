// Whole probe runs on legacy plug-ins that misbehave: the probe either
// writes a correct info file or dies of the plug-in's own fault, and it
// never leaves a file behind when it did not finish.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "LegacyFixture.h"
#include "TestSupport.h"
#include "driver/CInfoFile.h"
#include "driver/ResultCode.h"

namespace {

using zoqtest::LegacyFixture;

// Under AddressSanitizer a crash is reported by its handler, which exits
// instead of dying of the signal; either way the plug-in's fault ended the run.
bool DiedOf(const zoqtest::RunResult& run, int signal, const char* sanitizerWord)
{
    return run.signal == signal || (run.exitCode > 0 && run.err.find(sanitizerWord) != std::string::npos);
}

struct Fatal {
    const char* bundle;
    int signal;
    const char* sanitizerWord;
};

TEST(HostileLegacy, AnEntryThatCrashesOrAbortsTakesTheProbeDownWithoutAFile)
{
    for (const Fatal& c :
         {Fatal{"HostileCrash.bundle", SIGSEGV, "SEGV"}, Fatal{"HostileAbort.bundle", SIGABRT, "ABRT"}}) {
        SCOPED_TRACE(c.bundle);
        zoqtest::TempDir temp;
        zoqtest::CopyBundle(std::string("fixtures/hostile/") + c.bundle, temp / c.bundle);
        const auto output = temp / "info.txt";
        zoqtest::RunResult run = zoqtest::RunProbe({(temp / c.bundle).string(), output.string()});
        EXPECT_TRUE(DiedOf(run, c.signal, c.sanitizerWord)) << run.exitCode << " " << run.signal << " " << run.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// An entry that calls exit() must not pass for the probe's own answer: with
// 0, 1 or 3 the run would read as read, listed or ignored.
TEST(HostileLegacy, AnEntryThatCallsExitEndsWithItsOwnResult)
{
    for (const char* bundle : {"HostileExit0.bundle", "HostileExit1.bundle", "HostileExit3.bundle"}) {
        SCOPED_TRACE(bundle);
        zoqtest::TempDir temp;
        zoqtest::CopyBundle(std::string("fixtures/hostile/") + bundle, temp / bundle);
        const auto output = temp / "info.txt";
        zoqtest::RunResult run = zoqtest::RunProbe({(temp / bundle).string(), output.string()});
        EXPECT_EQ(run.exitCode, kResultPluginExited) << run.signal << " " << run.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// Bounding a plug-in's time is the caller's job (the scanner's), not the
// probe's: the probe waits, and the test's own limit ends it.
TEST(HostileLegacy, AnEntryThatNeverReturnsIsEndedOnlyByTheCallersTimeLimit)
{
    zoqtest::TempDir temp;
    zoqtest::CopyBundle("fixtures/hostile/HostileHang.bundle", temp / "HostileHang.bundle");
    const auto output = temp / "info.txt";
    zoqtest::RunResult run = zoqtest::RunProbe({(temp / "HostileHang.bundle").string(), output.string()}, {}, 1500);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(output));
}

SZOQiInfoList ProbeAndRead(const LegacyFixture& plugin, const std::vector<std::string>& config)
{
    plugin.Configure(config);
    const auto output = plugin.Temp("info.txt");
    zoqtest::RunResult run = zoqtest::RunProbe({plugin.Bundle().string(), output.string()});
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    SZOQiInfoList records;
    CInfoFile reader;
    EXPECT_TRUE(reader.Parse(zoqtest::ReadFile(output), &records)) << reader.Error();
    return records;
}

TEST(HostileLegacy, TwoMillionAutomatableParametersAreAllListed)
{
    constexpr int kCount = 2000000;
    zoqtest::TempDir temp;
    zoqtest::CopyBundle("fixtures/hostile/HostileMany.bundle", temp / "HostileMany.bundle");
    const auto output = temp / "info.txt";
    zoqtest::RunResult run = zoqtest::RunProbe({(temp / "HostileMany.bundle").string(), output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    SZOQiInfoList records;
    CInfoFile reader;
    ASSERT_TRUE(reader.Parse(zoqtest::ReadFile(output), &records)) << reader.Error();
    ASSERT_EQ(records.size(), 1u);
    const auto& parameters = records[0].parameters;
    ASSERT_EQ(parameters.size(), static_cast<size_t>(kCount) + 1);
    EXPECT_EQ(parameters[0].id, 10004202);
    for (int index : {0, 1, kCount / 2, kCount - 1}) {
        EXPECT_EQ(parameters[static_cast<size_t>(index) + 1].id, 4201 + index);
        EXPECT_EQ(parameters[static_cast<size_t>(index) + 1].name, "P" + std::to_string(index));
    }
}

// The count is read anew before every index, so what the plug-in says while
// it is read decides where the reading stops, and no index beyond it is asked.
TEST(HostileLegacy, ACountThatChangesWhileItIsReadIsFollowed)
{
    struct Case {
        const char* shrink;
        int lastIndex;  // the last index listed
    };
    for (const Case& c :
         {Case{"shrink 5 2", 5}, Case{"shrink 2 0", 2}, Case{"shrink 3 12", 11}, Case{"shrink 0 -7", 0}}) {
        SCOPED_TRACE(c.shrink);
        LegacyFixture plugin;
        SZOQiInfoList records = ProbeAndRead(plugin, {"count 8", "automatable 0 100", c.shrink});
        ASSERT_EQ(records.size(), 1u);
        const auto& parameters = records[0].parameters;
        ASSERT_EQ(parameters.size(), static_cast<size_t>(c.lastIndex) + 2);
        EXPECT_EQ(parameters.back().id, 4201 + c.lastIndex);
        for (const std::string& line : plugin.Log()) {
            EXPECT_NE(line, "automatable " + std::to_string(c.lastIndex + 1));
        }
    }
}

}  // namespace

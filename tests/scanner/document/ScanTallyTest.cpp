// The one counter of a scan's figures: statuses counted in the scanner's
// order (any other by name after them), the cached ones, and the slowest
// probes, of this run alone or of the whole document, fed from many threads
// at once; the first failures with their reasons, and the plug-ins of each
// kind of class.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "scanner/document/CScanTally.h"

namespace {

SReportPlugin Entry(const std::string& path, const std::string& status, long long durationMs, bool cached)
{
    SReportPlugin plugin;
    plugin.path = path;
    plugin.status = status;
    plugin.durationMs = durationMs;
    plugin.cached = cached;
    return plugin;
}

std::vector<std::string> SlowestPaths(const CScanTally& tally)
{
    std::vector<std::string> paths;
    for (const CScanTally::SProbe& probe : tally.Slowest()) {
        paths.push_back(probe.path);
    }
    return paths;
}

TEST(ScanTally, CountsInTheScannersOrderAndKeepsTheSlowest)
{
    const SReportPlugin entries[] = {
        Entry("/p/a", "crashed", 5, false),  Entry("/p/b", "probed", 50, true),  Entry("/p/c", "zzz-new", 7, false),
        Entry("/p/d", "probed", 900, false), Entry("/p/e", "crashed", 7, false), Entry("/p/f", "probed", 1, false),
    };
    using Counts = std::vector<std::pair<std::string, size_t>>;
    const struct {
        CScanTally::ESlowest among;
        std::vector<std::string> slowest;
    } cases[] = {
        // Equal times by path; a cached time is another run's.
        {CScanTally::ESlowest::Any, {"/p/d", "/p/b", "/p/c"}},
        {CScanTally::ESlowest::ProbedNow, {"/p/d", "/p/c", "/p/e"}},
    };
    for (const auto& c : cases) {
        CScanTally tally(3, c.among);
        for (const SReportPlugin& entry : entries) {
            tally.Add(entry);
        }
        EXPECT_EQ(tally.Total(), 6u);
        EXPECT_EQ(tally.Cached(), 1u);
        EXPECT_EQ(tally.Counts(), (Counts{{"probed", 3}, {"crashed", 2}, {"zzz-new", 1}}));
        EXPECT_EQ(tally.Count(EProbeStatus::Probed), 3u);
        EXPECT_EQ(tally.Count(EProbeStatus::TimedOut), 0u);
        EXPECT_EQ(SlowestPaths(tally), c.slowest);
        EXPECT_EQ(tally.Slowest().front().durationMs, 900);
    }
}

// The scan's threads add their results at once; every one is counted.
TEST(ScanTally, ResultsAddedFromManyThreadsAreAllCounted)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    CScanTally tally(5, CScanTally::ESlowest::ProbedNow);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&tally, t] {
            for (int i = 0; i < kEach; ++i) {
                SProbeResult result;
                result.path = "/p/" + std::to_string(t) + "/" + std::to_string(i);
                result.status = i % 2 == 0 ? EProbeStatus::Probed : EProbeStatus::Crashed;
                result.duration = std::chrono::milliseconds(t * kEach + i);
                result.cached = i % 4 == 1;
                tally.Add(result);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(tally.Total(), size_t{kThreads} * kEach);
    EXPECT_EQ(tally.Cached(), size_t{kThreads * kEach / 4});
    EXPECT_EQ(tally.Count(EProbeStatus::Probed), size_t{kThreads * kEach / 2});
    EXPECT_EQ(tally.Count(EProbeStatus::Crashed), size_t{kThreads * kEach / 2});
    const std::vector<CScanTally::SProbe> slowest = tally.Slowest();
    ASSERT_EQ(slowest.size(), 5u);
    EXPECT_EQ(slowest.front().durationMs, kThreads * kEach - 1);
    EXPECT_EQ(slowest.front().status, "crashed");
}

}  // namespace

// The summary names the first failures by path, whatever order they come in,
// each with its reason in one line: the error, else the signal or the exit
// code, with the limit reached and the plug-in's last words on its standard
// error where the probe said nothing of its own.
TEST(ScanTally, KeepsTheFirstFailuresByPathWithTheirReasons)
{
    auto result = [](const std::string& path, EProbeStatus status) {
        SProbeResult made;
        made.path = path;
        made.status = status;
        return made;
    };
    std::vector<SProbeResult> results;
    results.push_back(result("/p/z-last", EProbeStatus::Crashed));
    results.push_back(result("/p/a-probed", EProbeStatus::Probed));
    results.push_back(result("/p/c-abort", EProbeStatus::Crashed));
    results.back().signal = "SIGABRT";
    results.back().error = "the probe was ended by SIGABRT at its step \"load\"";
    results.back().standardError = "noise\nsynth.c:12: Assertion `voices > 0' failed.\n\n";
    results.push_back(result("/p/b-missing", EProbeStatus::CannotLoad));
    results.back().exitCode = 5;
    results.back().error = "zoqiinfo: cannot load: libgone.so.3: cannot open shared object file";
    results.back().standardError = results.back().error + "\n";
    results.push_back(result("/p/a-effect", EProbeStatus::NotInstrument));
    results.push_back(result("/p/d-hog", EProbeStatus::Crashed));
    results.back().signal = "SIGKILL";
    results.back().limit = EProbeLimit::Memory;
    results.push_back(result("/p/e-odd", EProbeStatus::Failed));
    results.back().exitCode = 42;
    results.back().error = "the probe answered 42,\nwhich is none of its result codes";

    CScanTally tally(0, CScanTally::ESlowest::ProbedNow, 4);
    for (const SProbeResult& each : results) {
        tally.Add(each);
    }
    std::vector<std::pair<std::string, std::string>> failures;
    for (const CScanTally::SFailure& failure : tally.Failures()) {
        failures.emplace_back(failure.path + " " + failure.status, failure.reason);
    }
    EXPECT_EQ(failures,
              (std::vector<std::pair<std::string, std::string>>{
                  {"/p/b-missing cannot-load", "zoqiinfo: cannot load: libgone.so.3: cannot open shared object file"},
                  {"/p/c-abort crashed",
                   "the probe was ended by SIGABRT at its step \"load\"; it wrote: synth.c:12: Assertion `voices > 0' "
                   "failed."},
                  {"/p/d-hog crashed", "SIGKILL, memory limit reached"},
                  {"/p/e-odd failed", "the probe answered 42, which is none of its result codes"},
              }));
    EXPECT_TRUE(CScanTally(0, CScanTally::ESlowest::ProbedNow).Failures().empty());
}

// The report counts the plug-ins that have a class of each kind.
TEST(ScanTally, CountsThePluginsOfEachKindOfClass)
{
    SReportPlugin module = Entry("/p/m", "probed", 1, false);
    module.classes.resize(3);
    module.classes[0].instrument = true;
    SReportPlugin effect = Entry("/p/e", "not-instrument", 1, false);
    effect.classes.resize(1);
    SReportPlugin fixed = Entry("/p/f", "probed", 0, false);  // an info file's instrument, no description
    fixed.instruments.resize(1);
    CScanTally tally(0, CScanTally::ESlowest::Any);
    for (const SReportPlugin& plugin : {module, effect, fixed, Entry("/p/x", "crashed", 1, false)}) {
        tally.Add(plugin);
    }
    EXPECT_EQ(tally.KindCount(SReportPlugin::kInstrument), 2u);
    EXPECT_EQ(tally.KindCount(SReportPlugin::kOther), 2u);
    EXPECT_EQ(module.Kinds(), (std::vector<std::string_view>{"instrument", "other"}));
}

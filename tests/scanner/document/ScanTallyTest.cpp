// The one counter of a scan's figures: statuses counted in the scanner's
// order (any other by name after them), the cached ones, and the slowest
// probes, of this run alone or of the whole document; fed from many threads
// at once.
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
    EXPECT_EQ(tally.Total(), size_t{kThreads * kEach});
    EXPECT_EQ(tally.Cached(), size_t{kThreads * kEach / 4});
    EXPECT_EQ(tally.Count(EProbeStatus::Probed), size_t{kThreads * kEach / 2});
    EXPECT_EQ(tally.Count(EProbeStatus::Crashed), size_t{kThreads * kEach / 2});
    const std::vector<CScanTally::SProbe> slowest = tally.Slowest();
    ASSERT_EQ(slowest.size(), 5u);
    EXPECT_EQ(slowest.front().durationMs, kThreads * kEach - 1);
    EXPECT_EQ(slowest.front().status, "crashed");
}

}  // namespace

// The counts a scan ends with, gathered one result at a time so that no
// result has to be kept for them: how many plug-ins, how many came from the
// cache, how many of each status, and the slowest probes of this run.
// Threads: [any thread] Add; [scan thread] the counts, once the probe threads are done.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "scanner/document/EProbeStatus.h"
#include "scanner/document/SProbeResult.h"

class CScanSummary {
public:
    // One of the slowest probes.
    struct SSlowProbe {
        std::string path;
        EProbeStatus status = EProbeStatus::Failed;
        std::chrono::milliseconds duration{0};
    };

    static constexpr size_t kSlowestKept = 5;

    // Counts `result`. Any thread; the same cost whatever the count so far.
    void Add(const SProbeResult& result);

    // Read once the scan's threads are done.
    size_t Total() const { return total; }
    size_t Cached() const { return cached; }
    size_t Count(EProbeStatus status) const { return byStatus[static_cast<size_t>(status)]; }

    // The slowest of the results probed now (not taken from the cache),
    // slowest first, at most kSlowestKept.
    const std::vector<SSlowProbe>& Slowest() const { return slowest; }

private:
    std::mutex lock;
    size_t total = 0;
    size_t cached = 0;
    std::array<size_t, std::size(kAllProbeStatuses)> byStatus{};
    std::vector<SSlowProbe> slowest;
};

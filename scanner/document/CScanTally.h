// The figures of a scan that the report shows above its rows: how many
// plug-ins there are, how many came from the cache, the count of each status
// and the slowest probes. Fed one plug-in at a time, it keeps only the
// counts and the few slowest.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scanner/document/SReportPlugin.h"

class CScanTally {
public:
    struct SProbe {
        std::string path;
        std::string status;
        long long durationMs = 0;
        bool cached = false;
    };

    // Keeps the `slowestKept` slowest probes.
    explicit CScanTally(size_t slowestKept);

    // Counts one plug-in; called from the reading thread.
    void Add(const SReportPlugin& plugin);

    size_t Total() const { return total; }
    size_t Cached() const { return cached; }

    // Each status that occurs, with its count: the scanner's statuses in
    // their own order, then any other by name.
    std::vector<std::pair<std::string, size_t>> Counts() const;

    // The slowest probes, slowest first (equal times by path).
    std::vector<SProbe> Slowest() const;

private:
    size_t slowestKept;
    size_t total = 0;
    size_t cached = 0;
    std::map<std::string, size_t> byStatus;
    std::vector<SProbe> slowest;  // a heap, the fastest of them on top
};

// The figures of a scan: how many plug-ins there are, how many came from
// the cache, the count of each status, the slowest probes and the first
// failures (by path) with their reasons; of a document read back, the count
// of plug-ins of each kind of class. Fed one
// plug-in at a time, it keeps only the counts and the few slowest, so no
// result has to be kept for them. One counter serves the document's summary
// and the terminal's, fed by the scan, and the report's, fed by the
// document read back.
//
// [any thread]: Add under the object's own lock, from any number of
// threads; the figures are read once the feeding is done.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/document/EProbeStatus.h"
#include "scanner/document/SProbeResult.h"
#include "scanner/document/SReportPlugin.h"

class CScanTally {
public:
    struct SProbe {
        std::string path;
        std::string status;
        long long durationMs = 0;
        bool cached = false;
    };

    // A plug-in whose probe failed (its status is not settled), and why.
    struct SFailure {
        std::string path;
        std::string status;
        std::string reason;  // the result's error, else its signal or exit code; one line
    };

    // Which probes may be among the slowest.
    enum class ESlowest {
        ProbedNow,  // those of this run: a cached time is an earlier run's
        Any,        // cached ones too, as the document lists them
    };

    // Keeps the `slowestKept` slowest probes of `slowest`, and of the
    // results added, the first `failuresKept` failures by path.
    CScanTally(size_t slowestKept, ESlowest slowest, size_t failuresKept = 0);

    // Counts one plug-in: a result of the scan, or an entry of a document,
    // whose status may be one this scanner does not know. Counted whole or
    // not at all (a failed allocation throws before anything is counted).
    void Add(const SProbeResult& result);
    void Add(const SReportPlugin& plugin);

    size_t Total() const { return total; }
    size_t Cached() const { return cached; }
    size_t Count(EProbeStatus status) const;

    // Each status that occurs, with its count: the scanner's statuses in
    // their own order, then any other by name.
    std::vector<std::pair<std::string, size_t>> Counts() const;

    // The slowest probes, slowest first (equal times by path).
    std::vector<SProbe> Slowest() const;

    // The first failures of the results added, in the order of their paths.
    std::vector<SFailure> Failures() const;

    // How many of the plug-ins read back have a class of `kind`
    // (SReportPlugin::Kinds).
    size_t KindCount(std::string_view kind) const;

private:
    void Add(std::string_view path, std::string_view status, long long durationMs, bool cached);
    void KeepFailure(SFailure failure);

    size_t slowestKept;
    ESlowest slowestAmong;
    std::mutex lock;
    size_t total = 0;
    size_t cached = 0;
    std::map<std::string, size_t, std::less<>> byStatus;
    std::vector<SProbe> slowest;  // a heap, the fastest of them on top
    size_t failuresKept;
    std::vector<SFailure> failures;  // a heap, the last path on top
    std::map<std::string, size_t, std::less<>> byKind;
};

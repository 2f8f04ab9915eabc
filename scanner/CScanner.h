// One scan: finds the plug-ins, takes what the cache already knows, probes
// the rest in parallel child processes, and writes the results as one JSON
// document.
// Threads: [scan thread] Run, which runs the cache lookups and the probes on [probe threads].
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/COutputFile.h"
#include "scanner/CScanReporter.h"
#include "scanner/SScanOptions.h"
#include "scanner/cache/CCacheDatabase.h"
#include "scanner/contain/CProbeLauncher.h"
#include "scanner/contain/CWorkFolder.h"
#include "scanner/document/CScanDocument.h"
#include "scanner/document/CScanEvents.h"
#include "scanner/document/CScanTally.h"
#include "scanner/document/SProbeResult.h"
#include "scanner/find/SPlugin.h"
#include "scanner/find/SSearchTarget.h"

class CPluginFinder;
class CProber;

class CScanner {
public:
    explicit CScanner(SScanOptions options);

    // Runs the scan, once, on the calling thread (which must be the process's
    // only one). Answers the exit status: 0 when the scan ran, whatever the
    // plug-ins did; 1 when it could not run or its results could not be
    // written, told on standard error before any probe where that can be
    // known then. An interrupted scan ends the process by the interrupting
    // signal, after keeping what it finished in the cache; so does a scan
    // interrupted while its results are written, leaving its outputs as they
    // were.
    int Run();

private:
    // The steps of Run, in order.
    bool Prepare(std::string* error);
    void FindPlugins();
    void TakeFromCache();
    void ProbeTheRest();
    int WriteAndReport();

    // What each plug-in's cache stage found; written by one lookup thread
    // per plug-in, read by the probe threads after.
    struct SKnown {
        SFileFingerprint print;
        bool printable = false;  // whether `print` could be taken
        bool cached = false;     // its result came from the cache
    };

    bool FindProbe(std::string* error);
    std::chrono::milliseconds TimeLimit() const;
    unsigned Jobs() const;
    void OpenCache();
    bool PrepareLauncher(std::string* error);
    bool ResolveTargets(std::string* error);
    void Search(const SSearchTarget& target, CPluginFinder* finder);
    void ForgetMissing();
    void LookUp(size_t index);
    void ProbeOne(const CProber& prober, size_t job, size_t worker);
    SProbeResult ProbeSafely(const CProber& prober, size_t index, size_t worker, bool* ofTheRun);
    void Keep(size_t index, const SProbeResult& result, bool ofTheRun);
    void KeepWaitingResults();
    void WarnAboutCache(const std::string& warning);
    void EndInterrupted();
    bool OpenEvents(std::string* error);
    int Failed(const std::string& error);

    SScanOptions options;
    std::filesystem::path probe;
    std::vector<SSearchTarget> targets;  // what the arguments, or the usual folders, stand for
    CScanDocument::SHeader header;       // made by the search, written when the cache is known
    std::vector<std::string> searched;   // the folders whose search ran
    CScanReporter reporter;
    CScanDocument document;
    COutputFile report;  // with --report: the page, made from the finished document
    CScanEvents events;  // with --events: what a host follows the scan by
    CWorkFolder work;
    CProbeLauncher launcher;

    std::vector<SPlugin> plugins;  // sorted by path
    std::vector<SKnown> known;     // by plug-in; empty without a cache
    std::vector<size_t> toProbe;   // the indices of those not cached, in order

    CCacheDatabase cache;         // open only when --cache was given and could be opened
    SCacheConditions conditions;  // what this run's results are made under
    std::atomic<bool> cacheWarned{false};
    CScanTally summary{CScanReporter::kSlowestShown, CScanTally::ESlowest::ProbedNow, CScanReporter::kFailuresShown};
};

// One scan: finds the plug-ins, takes what the cache already knows, probes
// the rest in parallel child processes, and writes the results as one JSON
// document.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "scanner/CProbeLauncher.h"
#include "scanner/CScanCache.h"
#include "scanner/CScanDocument.h"
#include "scanner/CScanReporter.h"
#include "scanner/CScanSummary.h"
#include "scanner/CWorkFolder.h"
#include "scanner/SPlugin.h"
#include "scanner/SProbeResult.h"
#include "scanner/SScanOptions.h"

class CProber;

class CScanner {
public:
    explicit CScanner(SScanOptions options);

    // Runs the scan, once, on the calling thread (which must be the process's
    // only one). Answers the exit status: 0 when the scan ran, whatever the
    // plug-ins did; 1 when it could not run or its results could not be
    // written, told on standard error before any probe where that can be
    // known then. An interrupted scan ends the process by the interrupting
    // signal, after keeping what it finished in the cache.
    int Run();

private:
    // The steps of Run, in order.
    bool Prepare(std::string* error);
    void FindPlugins();
    void TakeFromCache();
    void ProbeTheRest();
    int WriteAndReport();

    bool FindProbe(std::string* error);
    bool PrepareLauncher(std::string* error);
    void ResolveFolders();
    void ProbeOne(const CProber& prober, size_t job);
    SProbeResult ProbeSafely(const CProber& prober, size_t index, size_t job, bool* keep);
    void Keep(size_t index, const SProbeResult& result);
    SProbeResult CachedResult(size_t index);
    void EndInterrupted();

    SScanOptions options;
    std::filesystem::path probe;
    std::vector<std::string> folders;
    CScanReporter reporter;
    CScanDocument document;
    CWorkFolder work;
    CProbeLauncher launcher;

    std::vector<SPlugin> plugins;  // sorted by path
    std::vector<CScanCache::SFingerprint> prints;
    std::vector<bool> printable;  // whether prints[i] could be taken
    std::vector<size_t> toProbe;  // the indices of the others, in order

    std::mutex cacheLock;  // guards cache and cacheWarned
    CScanCache cache;
    bool cacheWarned = false;
    CScanSummary summary;
};

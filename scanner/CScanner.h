// One scan: finds the plug-ins, takes what the cache already knows, probes
// the rest in parallel child processes, and writes the results as one JSON
// document.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scanner/SPlugin.h"
#include "scanner/SProbeResult.h"
#include "scanner/SScanOptions.h"

class CScanReporter;

class CScanner {
public:
    explicit CScanner(SScanOptions options);

    // Runs the scan. Answers the exit status: 0 when the scan ran, whatever
    // the plug-ins did; 1 when it could not run or its results could not be
    // written. An interrupted scan ends the process by the interrupting
    // signal, after keeping what it finished in the cache.
    int Run();

private:
    bool FindProbe(std::string* error);
    std::vector<SPlugin> FindPlugins(CScanReporter* reporter) const;
    nlohmann::ordered_json Document(const std::vector<SProbeResult>& results) const;
    bool WriteDocument(const nlohmann::ordered_json& document, std::string* error) const;

    SScanOptions options;
    std::filesystem::path probe;
    std::vector<std::string> folders;
};

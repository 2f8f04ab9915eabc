// What one run of the scanner was asked to do, as the command line gives it.
#pragma once

#include <string>
#include <vector>

struct SScanOptions {
    std::vector<std::string> folders;  // empty: the usual places
    std::string probe;                 // empty: zoqiinfo beside zoqiscan
    unsigned jobs = 1;                 // probes running at once
    double timeoutSeconds = 30;        // per probe
    unsigned memoryLimitMiB = 0;       // per probe; 0 for none
    bool isolate = false;              // probes run isolated
    std::string output;                // empty: standard output
    std::string report;                // empty: no HTML report
    std::string cache;                 // empty: no cache
    bool rescan = false;               // probe everything, whatever the cache holds
    bool retryFailed = false;          // probe again what the cache holds as a fault that may pass
    bool quiet = false;                // no progress line, no summary
};

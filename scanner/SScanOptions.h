// What one run of the scanner was asked to do, as the command line gives it.
#pragma once

#include <string>
#include <vector>

struct SScanOptions {
    std::vector<std::string> folders;  // empty: the usual places
    std::string probe;                 // empty: zoqiinfo beside zoqiscan
    unsigned jobs = 1;                 // probes running at once
    double timeoutSeconds = 30;        // per probe
    std::string output;                // empty: standard output
    std::string report;                // empty: no HTML report
    std::string cache;                 // empty: no cache
    bool rescan = false;               // probe everything, whatever the cache holds
    bool quiet = false;                // no progress line, no summary
};

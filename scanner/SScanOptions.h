// What one run of the scanner was asked to do, as the command line gives it.
#pragma once

#include <string>
#include <vector>

#include "scanner/contain/SLaunchOptions.h"

struct SScanOptions {
    std::vector<std::string> folders;  // folders and plug-ins to scan; empty: the usual places
    std::vector<std::string> exclude;  // globs on the path of what the search leaves out
    std::string probe;                 // empty: zoqiinfo beside zoqiscan
    unsigned jobs = 1;                 // probes running at once
    double timeoutSeconds = 30;        // per probe
    std::string output;                // empty: standard output
    std::string report;                // empty: no HTML report
    std::string cache;                 // empty: no cache
    std::string events;                // empty: no events; "-", "fd:N" or a file
    bool rescan = false;               // probe everything, whatever the cache holds
    bool retryFailed = false;          // probe again what the cache holds as a fault that may pass
    bool quiet = false;                // no progress line, no summary
    unsigned memoryLimitMiB = 0;       // each probe's data limit in MiB, as resolved; 0: none
    bool isolate = false;              // probes without network, writing only their scratch folder
    // How the processes of a probe are held together and ended with it.
    SLaunchOptions::EContainment containment = SLaunchOptions::EContainment::Auto;
    bool requireIsolation = false;  // a layer of --isolate that cannot be had is an error
};

// What a cached result was made under, besides the plug-in itself: the
// probe, the scanner, and the settings that change a result. A row of the
// cache made under other conditions is probed again; see CCacheDatabase.
#pragma once

#include <cstdint>
#include <string>

#include "scanner/find/SFileFingerprint.h"

struct SCacheConditions {
    std::string probePath;   // the probe program, absolute
    SFileFingerprint probe;  // its fingerprint
    std::string scannerVersion;
    int64_t timeLimitMs = 0;      // the time limit per probe
    uint64_t memoryLimitMib = 0;  // the memory limit per probe; 0 for none
    std::string isolation;        // the isolation the probes ran in; empty for none
    // Lookups only, never stored: a row whose status may come from a passing
    // fault (anything but probed, listed, ignored, not-instrument) is a miss.
    bool retryFailed = false;
};

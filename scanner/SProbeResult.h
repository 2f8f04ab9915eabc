// The outcome of probing one plug-in, as the JSON results and the cache keep it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "driver/SZOQiInfo.h"
#include "scanner/ProbeLimit.h"
#include "scanner/ProbeStatus.h"
#include "scanner/SPlugin.h"

struct SProbeResult {
    std::string path;
    PluginKind kind = PluginKind::Legacy;
    ProbeStatus status = ProbeStatus::Failed;
    std::optional<int> exitCode;  // when the probe exited
    std::string signal;           // crashed: the signal's name
    std::string error;            // why the info file or the probe failed
    std::chrono::milliseconds duration{0};
    bool cached = false;        // taken from the cache, not probed now
    SZOQiInfoList instruments;  // probed: as read from the info file
    // The limit the probe was cut at, where that can be told.
    ProbeLimit limit = ProbeLimit::None;
};

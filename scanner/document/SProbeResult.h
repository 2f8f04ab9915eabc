// The outcome of probing one plug-in, as the JSON results and the cache keep
// it. Compact: the instruments stay in the text of the probe's info file,
// which costs a few dozen bytes a parameter, and are turned into JSON only
// while the result is written out (CProbeResultJson).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "scanner/document/EProbeLimit.h"
#include "scanner/document/EProbeStatus.h"
#include "scanner/find/EPluginKind.h"

struct SProbeResult {
    std::string path;
    EPluginKind kind = EPluginKind::Legacy;
    EProbeStatus status = EProbeStatus::Failed;
    std::optional<int> exitCode;  // when the probe exited
    std::string signal;           // crashed: the signal's name
    std::string error;            // why the info file or the probe failed
    std::chrono::milliseconds duration{0};
    bool cached = false;  // taken from the cache, not probed now
    // Probed: the info file's text (CInfoFile), checked to be one by whoever
    // filled it in; empty when there are no instruments to report.
    std::string info;
    // The limit the probe was cut at, where that can be told.
    EProbeLimit limit = EProbeLimit::None;
};

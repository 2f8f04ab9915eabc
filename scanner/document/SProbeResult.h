// The outcome of probing one plug-in, as the JSON results and the cache keep
// it. Compact: the instruments stay in the text of the probe's info file,
// which costs a few dozen bytes a parameter, and the classes in the text of
// its description; both are turned into JSON only while the result is
// written out (CProbeResultJson).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "scanner/document/EProbeLimit.h"
#include "scanner/document/EProbeStatus.h"
#include "scanner/find/EPluginKind.h"

// How the probe's line on its standard error that says why it failed
// begins; where it wrote one, the line is the result's error.
inline constexpr std::string_view kProbeLinePrefix = "zoqiinfo: ";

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
    // The probe's description of the plug-in (CDescriptionReader), checked
    // to be one by whoever filled it in: the complete lines it read, and a
    // line of the scanner's saying how the probe ended where it ended while
    // it read a class's parameters. Empty when the probe wrote none.
    std::string description;
    // The end of what the probe (the plug-in's writes included) wrote to its
    // standard output and standard error, as the scan captured it.
    std::string standardOutput;
    std::string standardError;
};

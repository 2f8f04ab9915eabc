// What became of one plug-in's probe, as the scan reports it. Listed,
// ignored and fixed-record plug-ins get the exit code the probe answers for
// them (1, 3, 2) from the name rules, without a probe run.
#pragma once

#include <string_view>

enum class EProbeStatus {
    Probed,          // exit 0, the instruments read back from the info file; or 2, a fixed record
    Listed,          // exit 1: a listed instrument, nothing loaded
    Ignored,         // exit 3: on the ignore list, or no usable name
    NotInstrument,   // exit 8: loads, but is no instrument
    CannotLoad,      // exit 5, 6 or 7: no bundle, no entry, no instance or module
    InfoNotWritten,  // exit 10: the probe could not write its info file
    TimedOut,        // killed, with its process group, past the time limit
    Crashed,         // ended by a signal
    UnreadableInfo,  // exit 0 or 2, but the info file is missing, not a regular file, too large or malformed
    Exited,          // exit 11, or a name rule's code for a name with no such rule: the plug-in ended the process
    Failed,          // the probe did not start, or answered a code it never gives
};

// The status's name in the JSON results and the summary.
constexpr std::string_view ProbeStatusName(EProbeStatus status)
{
    switch (status) {
    case EProbeStatus::Probed:
        return "probed";
    case EProbeStatus::Listed:
        return "listed";
    case EProbeStatus::Ignored:
        return "ignored";
    case EProbeStatus::NotInstrument:
        return "not-instrument";
    case EProbeStatus::CannotLoad:
        return "cannot-load";
    case EProbeStatus::InfoNotWritten:
        return "info-not-written";
    case EProbeStatus::TimedOut:
        return "timed-out";
    case EProbeStatus::Crashed:
        return "crashed";
    case EProbeStatus::UnreadableInfo:
        return "unreadable-info";
    case EProbeStatus::Exited:
        return "exited";
    case EProbeStatus::Failed:
        return "failed";
    }
    return "failed";
}

inline constexpr EProbeStatus kAllProbeStatuses[] = {
    EProbeStatus::Probed,         EProbeStatus::Listed,         EProbeStatus::Ignored,  EProbeStatus::NotInstrument,
    EProbeStatus::CannotLoad,     EProbeStatus::InfoNotWritten, EProbeStatus::TimedOut, EProbeStatus::Crashed,
    EProbeStatus::UnreadableInfo, EProbeStatus::Exited,         EProbeStatus::Failed,
};

// The status named `name`; false when no status has that name.
constexpr bool ParseProbeStatus(std::string_view name, EProbeStatus* status)
{
    for (EProbeStatus candidate : kAllProbeStatuses) {
        if (ProbeStatusName(candidate) == name) {
            *status = candidate;
            return true;
        }
    }
    return false;
}

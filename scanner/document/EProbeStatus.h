// What became of one plug-in's probe, as the scan reports it. Listed,
// ignored and fixed-record plug-ins get the exit code the probe answers for
// them (1, 3, 2) from the name rules, without a probe run.
#pragma once

#include "scanner/find/SNamed.h"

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

// Each status's name in the JSON results, the cache and the summary (see
// NameOf, ParseName), in the order of the values: the table stands for
// every status.
inline constexpr SNamed<EProbeStatus> kProbeStatusNames[] = {
    {EProbeStatus::Probed, "probed"},
    {EProbeStatus::Listed, "listed"},
    {EProbeStatus::Ignored, "ignored"},
    {EProbeStatus::NotInstrument, "not-instrument"},
    {EProbeStatus::CannotLoad, "cannot-load"},
    {EProbeStatus::InfoNotWritten, "info-not-written"},
    {EProbeStatus::TimedOut, "timed-out"},
    {EProbeStatus::Crashed, "crashed"},
    {EProbeStatus::UnreadableInfo, "unreadable-info"},
    {EProbeStatus::Exited, "exited"},
    {EProbeStatus::Failed, "failed"},
};
static_assert(ListsEveryValueInOrder(kProbeStatusNames, EProbeStatus::Failed),
              "kProbeStatusNames names every status in the order of their values");
constexpr const auto& NamesOf(EProbeStatus)
{
    return kProbeStatusNames;
}

// Whether `status` belongs to the plug-in whatever the run: its probe
// answered for it. Every other status is a failure, which may come from a
// passing fault: the cache probes it again on request, and the scan names
// it in its summary.
constexpr bool IsSettled(EProbeStatus status)
{
    return status == EProbeStatus::Probed || status == EProbeStatus::Listed || status == EProbeStatus::Ignored ||
           status == EProbeStatus::NotInstrument;
}

// Which of a probe's limits it was cut at, where that can be told, as the
// scan reports it beside the status.
#pragma once

#include "scanner/document/EProbeStatus.h"
#include "scanner/find/SNamed.h"

enum class EProbeLimit {
    None,   // no limit was reached, or none can be told
    Time,   // killed at the time limit
    Memory  // failed with its peak memory close to the data limit
};

// Each limit's name in the JSON results and the cache (see NameOf,
// ParseName); None's is empty, written as null.
inline constexpr SNamed<EProbeLimit> kProbeLimitNames[] = {
    {EProbeLimit::None, ""},
    {EProbeLimit::Time, "time"},
    {EProbeLimit::Memory, "memory"},
};
constexpr const auto& NamesOf(EProbeLimit)
{
    return kProbeLimitNames;
}

// The limit a probe that ended with `status` was cut at: the time limit for
// a time-out; the data limit for a probe that failed (crashed, could not
// load, ended its process, left no readable file, or answered nonsense)
// while `reachedMemoryLimit` (CProbeLauncher::ReachedMemoryLimit of its
// peak memory) says it came close to it. A plug-in that succeeds or answers
// for itself was not cut, whatever its memory.
constexpr EProbeLimit ProbeLimitOf(EProbeStatus status, bool reachedMemoryLimit)
{
    switch (status) {
    case EProbeStatus::TimedOut:
        return EProbeLimit::Time;
    case EProbeStatus::Crashed:
    case EProbeStatus::CannotLoad:
    case EProbeStatus::Exited:
    case EProbeStatus::UnreadableInfo:
    case EProbeStatus::Failed:
        return reachedMemoryLimit ? EProbeLimit::Memory : EProbeLimit::None;
    default:
        return EProbeLimit::None;
    }
}

// Which of a probe's limits it was cut at, where that can be told, as the
// scan reports it beside the status.
#pragma once

#include <string_view>

#include "scanner/document/EProbeStatus.h"

enum class EProbeLimit {
    None,   // no limit was reached, or none can be told
    Time,   // killed at the time limit
    Memory  // failed with its peak memory close to the data limit
};

// The limit's name in the JSON results; empty for None (written as null).
constexpr std::string_view ProbeLimitName(EProbeLimit limit)
{
    switch (limit) {
    case EProbeLimit::Time:
        return "time";
    case EProbeLimit::Memory:
        return "memory";
    case EProbeLimit::None:
        break;
    }
    return "";
}

// The limit named `name` ("" for None); false when no limit has that name.
constexpr bool ParseProbeLimit(std::string_view name, EProbeLimit* limit)
{
    for (EProbeLimit candidate : {EProbeLimit::None, EProbeLimit::Time, EProbeLimit::Memory}) {
        if (ProbeLimitName(candidate) == name) {
            *limit = candidate;
            return true;
        }
    }
    return false;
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

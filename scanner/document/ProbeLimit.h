// Which of a probe's limits it was cut at, where that can be told, as the
// scan reports it beside the status.
#pragma once

#include <string_view>

#include "scanner/document/ProbeStatus.h"

enum class ProbeLimit {
    None,   // no limit was reached, or none can be told
    Time,   // killed at the time limit
    Memory  // failed with its peak memory close to the data limit
};

// The limit's name in the JSON results; empty for None (written as null).
constexpr std::string_view ProbeLimitName(ProbeLimit limit)
{
    switch (limit) {
    case ProbeLimit::Time:
        return "time";
    case ProbeLimit::Memory:
        return "memory";
    case ProbeLimit::None:
        break;
    }
    return "";
}

// The limit named `name` ("" for None); false when no limit has that name.
constexpr bool ParseProbeLimit(std::string_view name, ProbeLimit* limit)
{
    for (ProbeLimit candidate : {ProbeLimit::None, ProbeLimit::Time, ProbeLimit::Memory}) {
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
constexpr ProbeLimit ProbeLimitOf(ProbeStatus status, bool reachedMemoryLimit)
{
    switch (status) {
    case ProbeStatus::TimedOut:
        return ProbeLimit::Time;
    case ProbeStatus::Crashed:
    case ProbeStatus::CannotLoad:
    case ProbeStatus::Exited:
    case ProbeStatus::UnreadableInfo:
    case ProbeStatus::Failed:
        return reachedMemoryLimit ? ProbeLimit::Memory : ProbeLimit::None;
    default:
        return ProbeLimit::None;
    }
}

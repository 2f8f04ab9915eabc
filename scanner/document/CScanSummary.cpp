#include "scanner/document/CScanSummary.h"

#include <algorithm>

namespace {

// The counts are kept in an array indexed by the status itself.
constexpr bool StatusesAreInOrder()
{
    for (size_t i = 0; i < std::size(kAllProbeStatuses); ++i) {
        if (static_cast<size_t>(kAllProbeStatuses[i]) != i) {
            return false;
        }
    }
    return true;
}
static_assert(StatusesAreInOrder(), "kAllProbeStatuses lists the statuses in the order of their values");

}  // namespace

void CScanSummary::Add(const SProbeResult& result)
{
    std::lock_guard guard(lock);
    // What may throw comes first, so that a result is counted whole or not at all.
    bool slow = !result.cached && (slowest.size() < kSlowestKept || slowest.back().duration < result.duration);
    if (slow) {
        slowest.reserve(kSlowestKept + 1);
        auto place = std::upper_bound(slowest.begin(), slowest.end(), result.duration,
                                      [](auto duration, const SSlowProbe& probe) { return duration > probe.duration; });
        slowest.insert(place, SSlowProbe{result.path, result.status, result.duration});
        if (slowest.size() > kSlowestKept) {
            slowest.pop_back();
        }
    }
    ++total;
    ++byStatus[static_cast<size_t>(result.status)];
    cached += result.cached ? 1 : 0;
}

#include "scanner/document/CScanTally.h"

#include <algorithm>

#include "scanner/document/EProbeStatus.h"

namespace {

// Slower first; of equal times, the path first in order.
bool Slower(const CScanTally::SProbe& a, const CScanTally::SProbe& b)
{
    return a.durationMs != b.durationMs ? a.durationMs > b.durationMs : a.path < b.path;
}

}  // namespace

CScanTally::CScanTally(size_t slowestKept) : slowestKept(slowestKept) {}

void CScanTally::Add(const SReportPlugin& plugin)
{
    ++total;
    cached += plugin.cached ? 1 : 0;
    ++byStatus[plugin.status];
    if (slowestKept == 0) {
        return;
    }
    SProbe probe{plugin.path, plugin.status, plugin.durationMs, plugin.cached};
    if (slowest.size() == slowestKept) {
        if (!Slower(probe, slowest.front())) {
            return;
        }
        std::pop_heap(slowest.begin(), slowest.end(), Slower);
        slowest.pop_back();
    }
    slowest.push_back(std::move(probe));
    std::push_heap(slowest.begin(), slowest.end(), Slower);
}

std::vector<std::pair<std::string, size_t>> CScanTally::Counts() const
{
    std::vector<std::pair<std::string, size_t>> counts;
    std::map<std::string, size_t> others = byStatus;
    for (EProbeStatus status : kAllProbeStatuses) {
        auto found = others.find(std::string(ProbeStatusName(status)));
        if (found != others.end()) {
            counts.emplace_back(*found);
            others.erase(found);
        }
    }
    counts.insert(counts.end(), others.begin(), others.end());
    return counts;
}

std::vector<CScanTally::SProbe> CScanTally::Slowest() const
{
    std::vector<SProbe> sorted = slowest;
    std::sort(sorted.begin(), sorted.end(), Slower);
    return sorted;
}

#include "scanner/document/CScanTally.h"

#include <algorithm>
#include <optional>

namespace {

// Slower first; of equal times, the path first in order.
bool Slower(const CScanTally::SProbe& a, const CScanTally::SProbe& b)
{
    return a.durationMs != b.durationMs ? a.durationMs > b.durationMs : a.path < b.path;
}

}  // namespace

CScanTally::CScanTally(size_t slowestKept, ESlowest slowest) : slowestKept(slowestKept), slowestAmong(slowest) {}

void CScanTally::Add(const SProbeResult& result)
{
    Add(result.path, NameOf(result.status), result.duration.count(), result.cached);
}

void CScanTally::Add(const SReportPlugin& plugin)
{
    Add(plugin.path, plugin.status, plugin.durationMs, plugin.cached);
}

void CScanTally::Add(std::string_view path, std::string_view status, long long durationMs, bool fromCache)
{
    std::lock_guard guard(lock);
    // What may throw comes first, so that a plug-in is counted whole or not at all.
    std::optional<SProbe> probe;
    if (slowestKept > 0 && (!fromCache || slowestAmong == ESlowest::Any)) {
        probe = SProbe{std::string(path), std::string(status), durationMs, fromCache};
        if (slowest.size() == slowestKept && !Slower(*probe, slowest.front())) {
            probe.reset();
        }
        slowest.reserve(slowestKept + 1);
    }
    auto count = byStatus.find(status);
    if (count == byStatus.end()) {
        count = byStatus.emplace(std::string(status), 0).first;
    }
    ++count->second;
    ++total;
    cached += fromCache ? 1 : 0;
    if (probe) {
        slowest.push_back(std::move(*probe));
        std::push_heap(slowest.begin(), slowest.end(), Slower);
        if (slowest.size() > slowestKept) {
            std::pop_heap(slowest.begin(), slowest.end(), Slower);
            slowest.pop_back();
        }
    }
}

size_t CScanTally::Count(EProbeStatus status) const
{
    const auto count = byStatus.find(NameOf(status));
    return count == byStatus.end() ? 0 : count->second;
}

std::vector<std::pair<std::string, size_t>> CScanTally::Counts() const
{
    std::vector<std::pair<std::string, size_t>> counts;
    std::map<std::string, size_t, std::less<>> others = byStatus;
    for (const auto& [status, name] : kProbeStatusNames) {
        auto found = others.find(name);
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

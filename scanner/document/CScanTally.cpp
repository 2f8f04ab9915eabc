/*
 * Keeps running counts and two bounded selections, the slowest probes and the first failures by
 * path, while plug-ins are fed in from several threads. Each public Add first does its own part, a
 * failure's reason or the counts by kind, and then calls the private Add, which does the common
 * counting under the lock. Both selections are heaps with the next entry to give up in front, so
 * an addition costs by the number kept, not by the number fed. The readers take no lock, so they
 * must wait until the last Add has returned.
 */
#include "scanner/document/CScanTally.h"

#include <algorithm>
#include <optional>

namespace {

// The first paths first.
bool EarlierPath(const CScanTally::SFailure& a, const CScanTally::SFailure& b)
{
    return a.path < b.path;
}

// The last line of `text` that holds anything, at most `most` bytes of it.
std::string_view LastLine(std::string_view text, size_t most)
{
    // Trailing breaks and spaces go first, or a text that ends in a line break would give an empty
    // last line: "a\nfail \n" gives "fail". A text of nothing else gives an empty view.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    const size_t start = text.find_last_of('\n');
    text.remove_prefix(start == std::string_view::npos ? 0 : start + 1);
    return text.substr(0, most);
}

// Why a result failed, in one line: its reason, and unless that is the
// probe's own line, the last line the probe's process wrote to its standard
// error (a plug-in's failed assertion, say).
std::string ReasonOf(const SProbeResult& result)
{
    constexpr size_t kLineShown = 240;
    std::string reason = result.error;
    // The result's own error wins, then the signal, then the exit code; with none of them the
    // reason starts empty, and the parts added below go without a leading separator. Exit code 5,
    // a memory limit and a last line "bad state" give "exit 5, memory limit reached; it wrote: bad
    // state".
    if (reason.empty()) {
        reason = !result.signal.empty() ? result.signal
                 : result.exitCode      ? "exit " + std::to_string(*result.exitCode)
                                        : std::string();
    }
    auto add = [&reason](std::string_view separator, std::string_view part) {
        if (!reason.empty()) {
            reason += separator;
        }
        reason += part;
    };
    if (result.limit != EProbeLimit::None) {
        add(", ", NameOf(result.limit));
        reason += " limit reached";
    }
    const std::string_view said = LastLine(result.standardError, kLineShown);
    if (!said.empty() && !result.error.starts_with(kProbeLinePrefix)) {
        add("; ", "it wrote: ");
        reason += said;
    }
    // Done last, so that a line break from any of the parts is replaced.
    std::replace_if(
        reason.begin(), reason.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return reason;
}

// Slower first; of equal times, the path first in order.
bool Slower(const CScanTally::SProbe& a, const CScanTally::SProbe& b)
{
    return a.durationMs != b.durationMs ? a.durationMs > b.durationMs : a.path < b.path;
}

}  // namespace

CScanTally::CScanTally(size_t slowestKept, ESlowest slowest, size_t failuresKept)
    : slowestKept(slowestKept), slowestAmong(slowest), failuresKept(failuresKept)
{}

void CScanTally::Add(const SProbeResult& result)
{
    // The test for 0 also protects KeepFailure, which looks at the front of the heap once it holds
    // `failuresKept` entries and so needs room for at least one.
    if (failuresKept > 0 && !IsSettled(result.status)) {
        KeepFailure({result.path, std::string(NameOf(result.status)), ReasonOf(result)});
    }
    Add(result.path, NameOf(result.status), result.duration.count(), result.cached);
}

void CScanTally::Add(const SReportPlugin& plugin)
{
    for (std::string_view kind : plugin.Kinds()) {
        // Held for one kind at a time and released before the private Add below, which locks the
        // same mutex; that mutex cannot be locked twice by one thread.
        std::lock_guard guard(lock);
        auto count = byKind.find(kind);
        if (count == byKind.end()) {
            count = byKind.emplace(std::string(kind), 0).first;
        }
        ++count->second;
    }
    Add(plugin.path, plugin.status, plugin.durationMs, plugin.cached);
}

// Made before the lock is taken; once room is reserved, the heap's steps
// cannot throw, so a failure is kept whole or not at all.
void CScanTally::KeepFailure(SFailure failure)
{
    std::lock_guard guard(lock);
    // The front is the last path kept, so once the heap is full only an earlier path gets in. With
    // room for 2 and "a" and "c" kept, "b" pushes out "c", while "d" or a second "c" is dropped
    // here.
    if (failures.size() == failuresKept && !EarlierPath(failure, failures.front())) {
        return;
    }
    failures.reserve(failuresKept + 1);
    failures.push_back(std::move(failure));
    std::push_heap(failures.begin(), failures.end(), EarlierPath);
    if (failures.size() > failuresKept) {
        std::pop_heap(failures.begin(), failures.end(), EarlierPath);
        failures.pop_back();
    }
}

void CScanTally::Add(std::string_view path, std::string_view status, long long durationMs, bool fromCache)
{
    std::lock_guard guard(lock);
    // What may throw comes first, so that a plug-in is counted whole or not at all.
    std::optional<SProbe> probe;
    // A cached plug-in that is barred from the slowest is still counted below. With `slowestKept`
    // at 0 the heap stays empty, and its front must not be read.
    if (slowestKept > 0 && (!fromCache || slowestAmong == ESlowest::Any)) {
        probe = SProbe{std::string(path), std::string(status), durationMs, fromCache};
        // The front is the fastest probe kept. With room for 2 and 90 and 40 ms kept, 30 ms is
        // dropped here and 70 ms pushes out the 40; at equal times the earlier path stays.
        if (slowest.size() == slowestKept && !Slower(*probe, slowest.front())) {
            probe.reset();
        }
        slowest.reserve(slowestKept + 1);
    }
    auto count = byStatus.find(status);
    if (count == byStatus.end()) {
        // The last step that may throw; the entry starts at 0 and is raised only afterwards,
        // together with the total.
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
    // A copy to take from: the known statuses are moved out in the table's order, and what is left
    // are the unknown names, sorted by the map. Counts of crashed 1, odd 2 and probed 5 come out
    // as probed, crashed, odd.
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
    // A heap fixes only which entry is in front, so the copy is sorted in full; the same
    // comparison that keeps the fastest in front of the heap puts the slowest first here.
    std::vector<SProbe> sorted = slowest;
    std::sort(sorted.begin(), sorted.end(), Slower);
    return sorted;
}

std::vector<CScanTally::SFailure> CScanTally::Failures() const
{
    std::vector<SFailure> sorted = failures;
    std::sort(sorted.begin(), sorted.end(), EarlierPath);
    return sorted;
}

size_t CScanTally::KindCount(std::string_view kind) const
{
    // Kinds are counted only for plug-ins of a document read back, so a tally fed with scan
    // results gives 0 for every kind.
    const auto count = byKind.find(kind);
    return count == byKind.end() ? 0 : count->second;
}

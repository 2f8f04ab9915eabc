#include "scanner/CScanReporter.h"

#include <algorithm>
#include <cstdio>

#include <fmt/core.h>

#include "scanner/CProcessRunner.h"

namespace {

constexpr size_t kSlowestShown = 5;

std::string Seconds(std::chrono::steady_clock::duration elapsed)
{
    double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds < 1 ? fmt::format("{} ms", static_cast<long long>(seconds * 1000))
                       : fmt::format("{:.1f} s", seconds);
}

// Keeps the end of a long path, which names the plug-in.
std::string Tail(const std::string& text, size_t width)
{
    if (text.size() <= width) {
        return text;
    }
    if (width <= 3) {
        return std::string(width, '.');
    }
    return "..." + text.substr(text.size() - (width - 3));
}

}  // namespace

CScanReporter::CScanReporter(bool progress, bool summary, size_t total)
    : progress(progress && CProcessRunner::StandardErrorIsTerminal()), summary(summary), total(total)
{}

void CScanReporter::Started(const std::string& path)
{
    std::lock_guard guard(lock);
    running[path] = std::chrono::steady_clock::now();
}

void CScanReporter::Finished(const std::string& path)
{
    std::lock_guard guard(lock);
    running.erase(path);
    ++done;
}

void CScanReporter::Draw()
{
    if (!progress) {
        return;
    }
    std::lock_guard guard(lock);
    std::string head = fmt::format("[{}/{}] {} ", done, total, Seconds(std::chrono::steady_clock::now() - start));
    size_t columns = static_cast<size_t>(CProcessRunner::StandardErrorColumns());
    size_t room = columns > head.size() + 1 ? columns - head.size() - 1 : 0;
    auto longest = std::min_element(running.begin(), running.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; });
    fmt::print(stderr, "\r\033[K{}{}", head, longest == running.end() ? "" : Tail(longest->first, room));
    std::fflush(stderr);
    lineShown = true;
}

void CScanReporter::ClearLine()
{
    if (lineShown) {
        fmt::print(stderr, "\r\033[K");
        lineShown = false;
    }
}

void CScanReporter::EndProgress()
{
    std::lock_guard guard(lock);
    ClearLine();
}

void CScanReporter::Warn(const std::string& message)
{
    std::lock_guard guard(lock);
    ClearLine();
    fmt::print(stderr, "zoqiscan: {}\n", message);
}

void CScanReporter::Finish(const std::vector<SProbeResult>& results)
{
    std::lock_guard guard(lock);
    ClearLine();
    if (!summary) {
        return;
    }
    size_t cached = 0;
    for (const auto& result : results) {
        cached += result.cached ? 1 : 0;
    }
    fmt::print(stderr, "{} plug-ins, {} probed now, {} from the cache, in {}\n", results.size(),
               results.size() - cached, cached, Seconds(std::chrono::steady_clock::now() - start));
    for (ProbeStatus status : kAllProbeStatuses) {
        auto count = std::count_if(results.begin(), results.end(), [&](const auto& r) { return r.status == status; });
        if (count > 0) {
            fmt::print(stderr, "  {:<18}{:>6}\n", ProbeStatusName(status), count);
        }
    }
    std::vector<const SProbeResult*> probed;
    for (const auto& result : results) {
        if (!result.cached) {
            probed.push_back(&result);
        }
    }
    size_t shown = std::min(kSlowestShown, probed.size());
    std::partial_sort(probed.begin(), probed.begin() + static_cast<long>(shown), probed.end(),
                      [](const auto* a, const auto* b) { return a->duration > b->duration; });
    if (shown > 0) {
        fmt::print(stderr, "slowest:\n");
    }
    for (size_t i = 0; i < shown; ++i) {
        fmt::print(stderr, "  {:>8}  {:<16}  {}\n", Seconds(probed[i]->duration), ProbeStatusName(probed[i]->status),
                   probed[i]->path);
    }
}

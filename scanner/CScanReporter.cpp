/*
 * Reports a scan on standard error as a progress line that is redrawn in place, warnings and a
 * closing summary. Probe threads record starts and ends in running and done, and Draw turns that
 * state into the line. Whatever prints something lasting first calls ClearLine, so the text does
 * not run into the progress line. One lock covers the counters and the printing, but the warning
 * listener is called outside it.
 */
#include "scanner/CScanReporter.h"

#include <algorithm>
#include <cstdio>

#include <fmt/core.h>

#include "scanner/CTerminal.h"
#include "scanner/document/CScanTally.h"
#include "scanner/document/CountText.h"
#include "scanner/document/EProbeStatus.h"

namespace {

std::string Seconds(std::chrono::steady_clock::duration elapsed)
{
    // Below one second the milliseconds are cut to a whole number: 0.25 s gives "250 ms", 12.34 s
    // gives "12.3 s".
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
    // Too narrow for dots and text; returning here also keeps width - 3 below from wrapping
    // around. A width of 10 gives three dots and the last 7 characters.
    if (width <= 3) {
        return std::string(width, '.');
    }
    return "..." + text.substr(text.size() - (width - 3));
}

// Standard error whose reader has gone (a closed pipe, say) costs the scan
// nothing: what cannot be told is dropped.
void Print(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size()) {
        // Resets the stream's error flag, so that one failed write does not mark the later ones.
        std::clearerr(stderr);
    }
}

}  // namespace

CScanReporter::CScanReporter(bool progress, bool summary)
    : progress(progress && CTerminal::StandardErrorIsTerminal()), summary(summary)
{}

void CScanReporter::SetTotal(size_t count)
{
    std::lock_guard guard(lock);
    total = count;
}

void CScanReporter::Started(const std::string& path)
{
    std::lock_guard guard(lock);
    running[path] = std::chrono::steady_clock::now();
}

void CScanReporter::Finished(const std::string& path)
{
    std::lock_guard guard(lock);
    // An empty path, as for a cached result, erases nothing here but still counts as done.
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
    size_t columns = static_cast<size_t>(CTerminal::StandardErrorColumns());
    // One column stays free so that the line does not wrap, since the carriage return goes back
    // only to the start of the last row. With 80 columns and the 15 characters of "[3/120] 12.3 s
    // ", 64 are left for the path.
    size_t room = columns > head.size() + 1 ? columns - head.size() - 1 : 0;
    // The earliest start time belongs to the probe that has been running longest.
    auto longest = std::min_element(running.begin(), running.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; });
    Print(fmt::format("\r\033[K{}{}", head, longest == running.end() ? "" : Tail(longest->first, room)));
    if (std::fflush(stderr) != 0) {
        std::clearerr(stderr);
    }
    lineShown = true;
}

void CScanReporter::ClearLine()
{
    // Called with the lock held. Only Draw sets lineShown, so without a progress line no escape
    // sequence is written.
    if (lineShown) {
        Print("\r\033[K");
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
    {
        std::lock_guard guard(lock);
        ClearLine();
        // Each line on its own, so that every line says whose it is.
        size_t start = 0;
        // Runs at least once, so an empty message still prints its prefix, while a line feed at
        // the very end adds no empty line. For "a\nb", start goes 0, 2, 4 and the loop ends.
        do {
            const size_t end = std::min(message.find('\n', start), message.size());
            Print(fmt::format("zoqiscan: {}\n", std::string_view(message).substr(start, end - start)));
            start = end + 1;
        } while (start < message.size());
    }
    // The lock is released by now, so a listener may call back into the reporter without a
    // deadlock.
    if (listener) {
        listener(message);
    }
}

void CScanReporter::OnWarn(std::function<void(const std::string& message)> warned)
{
    // Set without the lock, and Warn reads it without one, so it must be in place before other
    // threads can warn.
    listener = std::move(warned);
}

void CScanReporter::Finish(const CScanTally& counts, const std::string& whereTo)
{
    std::lock_guard guard(lock);
    // Done even when no summary is wanted, so the progress line never outlasts the scan.
    ClearLine();
    if (!summary) {
        return;
    }
    Print(fmt::format("{}, {} probed now, {} from the cache, in {}\n", CountText(counts.Total(), "plug-in"),
                      counts.Total() - counts.Cached(), counts.Cached(),
                      Seconds(std::chrono::steady_clock::now() - start)));
    for (const auto& [status, count] : counts.Counts()) {
        Print(fmt::format("  {:<18}{:>6}\n", status, count));
    }
    const auto slowest = counts.Slowest();
    if (!slowest.empty()) {
        Print("slowest:\n");
    }
    for (const auto& probe : slowest) {
        Print(fmt::format("  {:>8}  {:<16}  {}\n", Seconds(std::chrono::milliseconds(probe.durationMs)), probe.status,
                          probe.path));
    }
    PrintFailures(counts);
    if (!whereTo.empty()) {
        Print(fmt::format("{}\n", whereTo));
    }
}

// Each failed plug-in on a line of its own, its reason below, so that a long
// path and a long reason both stay whole.
void CScanReporter::PrintFailures(const CScanTally& counts) const
{
    // Whatever is not settled counts as failed: 120 plug-ins with 112 settled leave 8, and if 5 of
    // them are listed, the last line says "and 3 more".
    size_t failed = counts.Total();
    for (const auto& [status, name] : kProbeStatusNames) {
        failed -= IsSettled(status) ? counts.Count(status) : 0;
    }
    const auto failures = counts.Failures();
    if (failed == 0 || failures.empty()) {
        return;
    }
    Print("failed:\n");
    for (const auto& failure : failures) {
        Print(fmt::format("  {:<16}  {}\n", failure.status, failure.path));
        if (!failure.reason.empty()) {
            // The empty padded field puts the reason directly under the path.
            Print(fmt::format("  {:<16}  {}\n", "", failure.reason));
        }
    }
    if (failed > failures.size()) {
        Print(fmt::format("  and {} more; the document says why each failed\n", failed - failures.size()));
    }
}

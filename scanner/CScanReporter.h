// What the scan tells the person who runs it, on standard error: while it
// runs and only on a terminal, one progress line (done / total, the plug-in
// started last, elapsed time); at the end, a summary table with the count of
// each status, the slowest probes and the first failed plug-ins (by path)
// with their reasons. Standard output is left to the JSON. What cannot be
// written to standard error (its reader has gone) is dropped.
// Threads: [scan thread] OnWarn, SetTotal, Draw, EndProgress, Finish; [probe threads] Started, Finished;
// [any thread] Warn.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class CScanTally;

class CScanReporter {
public:
    // The slowest probes of this run that the summary shows.
    static constexpr size_t kSlowestShown = 5;
    // The failed plug-ins the summary names, the first by path.
    static constexpr size_t kFailuresShown = 5;

    // `progress`: draw the progress line (only ever on a terminal);
    // `summary`: print the table at the end.
    CScanReporter(bool progress, bool summary);

    // How many plug-ins the scan found; called once they are known, before
    // the first Finished.
    void SetTotal(size_t count);

    // Called by the scan threads: a probe of `path` starts or ends; a result
    // taken from the cache is only Finished, with an empty path.
    void Started(const std::string& path);
    void Finished(const std::string& path);

    // Redraws the progress line; called from the scan's own thread only.
    void Draw();

    // Removes the progress line, for a scan that ends without results.
    void EndProgress();

    // Removes the progress line and prints `summary`, then `whereTo` (where
    // the results went) when it is not empty.
    void Finish(const CScanTally& summary, const std::string& whereTo = {});

    // A message above the progress line, each of its lines (split at line
    // feeds) on a line of its own that begins "zoqiscan: ".
    void Warn(const std::string& message);

    // Also hands every warning to `listener`, after it is printed, outside
    // the reporter's lock. Set before the scan's threads start.
    void OnWarn(std::function<void(const std::string& message)> listener);

private:
    void ClearLine();
    void PrintFailures(const CScanTally& counts) const;

    bool progress;
    bool summary;
    size_t total = 0;
    size_t done = 0;
    std::map<std::string, std::chrono::steady_clock::time_point> running;
    bool lineShown = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::mutex lock;
    std::function<void(const std::string&)> listener;
};

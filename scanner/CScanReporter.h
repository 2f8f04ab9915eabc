// What the scan tells the person who runs it, on standard error: while it
// runs and only on a terminal, one progress line (done / total, the plug-in
// started last, elapsed time); at the end, a summary table with the count of
// each status and the slowest probes. Standard output is left to the JSON.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "scanner/SProbeResult.h"

class CScanReporter
{
public:
    // `progress`: draw the progress line (only ever on a terminal);
    // `summary`: print the table at the end.
    CScanReporter(bool progress, bool summary, size_t total);

    // Called by the scan threads.
    void Started(const std::string& path);
    void Finished();

    // Redraws the progress line; called from the scan's own thread only.
    void Draw();

    // Removes the progress line, for a scan that ends without results.
    void EndProgress();

    // Removes the progress line and prints the summary of `results`.
    void Finish(const std::vector<SProbeResult>& results);

    // A message on its own line, above the progress line.
    void Warn(const std::string& message);

private:
    void ClearLine();

    bool progress;
    bool summary;
    size_t total;
    size_t done = 0;
    std::string current;
    bool lineShown = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::mutex lock;
};

// Runs one probe as a child process, started through the scan's launcher
// (CProbeLauncher), which holds it and everything it starts together: waits
// for it under a time limit, ends it with all it started when its time is
// up or the scan is interrupted, and reaps it. While it runs it is known to
// the interrupt handler and to the watchdog, which end it when the scan is
// interrupted or the scanner is killed; and it dies with the thread that
// started it. Its standard output and error are pipes that are read while
// it runs; the last 4 KiB of each are kept.
// Threads: [probe threads] Run, several at once; [any thread] SignalName.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "scanner/contain/SProbeHandle.h"
#include "scanner/contain/SProbeStreams.h"

class CProbeLauncher;
class CStreamTail;

class CChildProcess {
public:
    // How one child ended.
    struct SOutcome {
        enum class End {
            Exited,
            Signaled,
            TimedOut,
            NotStarted
        };
        End end = End::NotStarted;
        int exitCode = -1;  // with Exited
        int signal = 0;     // with Signaled
        std::string error;  // with NotStarted: why
        std::chrono::milliseconds duration{0};
        // Its memory reached the limit: its control group's count says so
        // (CProbeGroup::ReachedLimit), or without one its peak memory came
        // close to the data limit (CProbeLauncher::ReachedMemoryLimit).
        bool reachedMemoryLimit = false;
        // The last CStreamTail::kKeep bytes (or all) it wrote to its
        // standard output and standard error, until it ended.
        std::string standardOutput;
        std::string standardError;
    };

    // Runs argv[0] (an absolute path, not searched for) with the arguments
    // argv[1..] through `launcher` (prepared), in its scratch folder
    // `scratch` (made by the caller), and waits for it at most `limit`,
    // counted from the start. Past the limit, or once the scan is
    // interrupted, the child is ended with everything it started; past the
    // limit the outcome is TimedOut. Called by the probe threads, several at
    // once, at most CInterrupts::kMaxChildren of them; the calling thread
    // holds the child until this returns. `files` (SProbeStreams::files) are
    // the descriptors the child gets at SProbeStreams::kFirstFileFd on; the
    // caller keeps them.
    using Files = std::array<int, SProbeStreams::kFiles>;
    static SOutcome Run(const CProbeLauncher& launcher, const std::vector<std::string>& argv,
                        const std::filesystem::path& scratch, std::chrono::milliseconds limit,
                        const Files& files = {-1, -1});

    // The signal's short name, such as "SIGSEGV", or "signal N".
    static std::string SignalName(int signal);

private:
    static bool WaitForEnd(const SProbeHandle& child, std::chrono::steady_clock::time_point deadline,
                           CStreamTail* tails[2]);
    static SOutcome OutcomeOf(int status, bool ended);
};

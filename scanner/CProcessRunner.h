// The scanner's only contact with the operating system's process interfaces:
// starting a probe as a child in a process group of its own, waiting for it
// under a time limit, killing the whole group, naming signals, and asking
// whether a stream is a terminal.
//
// Every child is started in its own process group so that a plug-in that
// forks cannot leave anything running: when the child ends, times out or the
// scan is interrupted, its whole group is killed. So that a scanner that is
// killed outright leaves nothing behind either, a small watchdog process
// learns of every group and kills those still registered once the scanner is
// gone; and each child dies with the thread that started it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

class CProcessRunner {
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
    };

    // The most children that may run at once; bounds the table of live
    // process groups that an interruption kills.
    static constexpr int kMaxChildren = 1024;

    // Runs argv[0] with the arguments argv[1..], with standard input, output
    // and error on the null device and the scanner's environment, and waits
    // for it at most `limit`. Past the limit the child's process group is
    // killed and the outcome is TimedOut. Safe to call from several threads
    // at once, at most kMaxChildren of them.
    static SOutcome Run(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

    // Starts the watchdog. Call once, while the process has only one thread,
    // before the first Run; without it, groups that a killed scanner leaves
    // are not cleaned up. Once the scanner is gone the watchdog also removes
    // `workFolder` (when not empty) with everything in it.
    static void StartWatchdog(const std::filesystem::path& workFolder);

    // From now on, SIGINT, SIGTERM and SIGHUP kill every running child's group
    // and mark the scan as interrupted instead of ending the scanner at once;
    // the caller finishes its bookkeeping, then calls EndIfInterrupted.
    static void InstallInterruptHandler();

    // Whether one of those signals arrived.
    static bool Interrupted();

    // When a signal interrupted the scan, ends the process by that signal.
    static void EndIfInterrupted();

    // The signal's short name, such as "SIGSEGV", or "signal N".
    static std::string SignalName(int signal);

    // Whether standard error is a terminal, and how many columns it has
    // (80 when that cannot be told).
    static bool StandardErrorIsTerminal();
    static int StandardErrorColumns();
};

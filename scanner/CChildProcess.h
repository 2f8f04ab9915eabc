// Runs one probe as a child process: starts it in a process group of its
// own, waits for it under a time limit, and kills the whole group when it
// ends or runs out of time, so that a plug-in that forks cannot leave
// anything running. While the child runs, its group is known to the
// interrupt handler and to the watchdog, which kill it when the scan is
// interrupted or the scanner is killed; and the child dies with the thread
// that started it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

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
    };

    // Runs argv[0] (a path, not searched for) with the arguments argv[1..]
    // and waits for it at most `limit`, counted from the start. Past the
    // limit the child's group is killed and the outcome is TimedOut. Called
    // by the probe threads, several at once, at most
    // CInterrupts::kMaxChildren of them.
    static SOutcome Run(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

    // The one place where a child comes to be. Starts argv[0] with the
    // arguments argv[1..] and answers its pid once it runs the program: the
    // child leads a process group of its own (its id is the pid), has
    // standard input, output and error on the null device and no other
    // descriptor of the scanner, the scanner's environment, every signal at
    // its default and none blocked, and is killed when the calling thread
    // ends. Answers -1, with `error` set and no child left behind, when the
    // program cannot be run. Called only by Run, with every signal blocked
    // in the calling thread (so that no handler of the scanner runs in the
    // child before it runs the program).
    static pid_t Start(const std::vector<std::string>& argv, std::string* error);

    // The signal's short name, such as "SIGSEGV", or "signal N".
    static std::string SignalName(int signal);

private:
    static bool WaitForEnd(pid_t child, std::chrono::steady_clock::time_point deadline);
    static int KillAndReap(pid_t child);
    static SOutcome OutcomeOf(int status, bool ended);
};

// A wait for another process to let go of something (a lock, a file), in
// short sleeps, that ends when its time is up or as soon as the scan is
// interrupted. Owned and used by one thread at a time.
#pragma once

#include <chrono>
#include <functional>

class CBoundedWait {
public:
    // `interrupted` (may be empty) is asked before every sleep.
    CBoundedWait(std::function<bool()> interrupted, std::chrono::milliseconds timeout);

    // Starts the time anew, for the next wait.
    void Restart();

    // Sleeps a little and answers true, or answers false at once when the
    // time is up or `interrupted` answers true. The sleeps grow from 1 ms to
    // 10 ms, so a short wait costs little and an interruption is seen soon.
    bool Again();

    // Whether the last Again answered false because of the interruption.
    bool WasInterrupted() const { return stoppedByInterruption; }

private:
    std::function<bool()> interrupted;
    std::chrono::milliseconds timeout;
    std::chrono::steady_clock::time_point started;
    int sleeps = 0;
    bool stoppedByInterruption = false;
};

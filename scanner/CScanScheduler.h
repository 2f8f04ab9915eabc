// Runs a number of independent jobs on up to N threads, keeping the calling
// thread free for a periodic tick (the progress line).
// Threads: [scan thread] Run and its tick; [probe threads] the jobs it runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

class CScanScheduler {
public:
    // Runs `work(index)` once for every index below `count`, in index order
    // of start, on at most `threads` threads at once. `tick` is called on the
    // calling thread every `tickEvery` while jobs run, and once at the end.
    // Stops starting jobs once `stop` answers true; jobs already running
    // finish. `work` must be safe to call from several threads.
    static void Run(size_t count, unsigned threads, const std::function<void(size_t)>& work,
                    const std::function<bool()>& stop, const std::function<void()>& tick,
                    std::chrono::milliseconds tickEvery);
};

/*
 * Workers claim indices from one shared counter while the calling thread waits for the last of
 * them, waking to tick.
 */
#include "scanner/CScanScheduler.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

void CScanScheduler::Run(size_t count, unsigned threads, const std::function<void(size_t)>& work,
                         const std::function<bool()>& stop, const std::function<void()>& tick,
                         std::chrono::milliseconds tickEvery)
{
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable allDone;
    // No more threads than jobs: 8 threads for 3 jobs make 3; with a count of 0 none starts and
    // the wait ends at once.
    size_t running = std::min<size_t>(std::max(threads, 1U), count);

    auto worker = [&] {
        for (size_t index = next++; index < count && !stop(); index = next++) {
            work(index);
        }
        std::lock_guard guard(lock);
        if (--running == 0) {
            allDone.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (size_t i = 0, n = running; i < n; ++i) {
        pool.emplace_back(worker);
    }
    {
        std::unique_lock guard(lock);
        while (!allDone.wait_for(guard, tickEvery, [&] { return running == 0; })) {
            // The tick runs unlocked, so a finishing worker can count itself out meanwhile.
            guard.unlock();
            tick();
            guard.lock();
        }
    }
    for (auto& thread : pool) {
        thread.join();
    }
    tick();
}

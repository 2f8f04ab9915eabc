/*
 * Paces a caller's retries: each Again checks interruption, then the steady-clock deadline, then
 * sleeps.
 */
#include "scanner/cache/CBoundedWait.h"

#include <algorithm>
#include <thread>

CBoundedWait::CBoundedWait(std::function<bool()> interrupted, std::chrono::milliseconds timeout)
    : interrupted(std::move(interrupted)), timeout(timeout), started(std::chrono::steady_clock::now())
{}

void CBoundedWait::Restart()
{
    started = std::chrono::steady_clock::now();
    sleeps = 0;
    stoppedByInterruption = false;
}

bool CBoundedWait::Again()
{
    // Asked before the deadline, so WasInterrupted answers true even when time is up too.
    if (interrupted && interrupted()) {
        stoppedByInterruption = true;
        return false;
    }
    if (std::chrono::steady_clock::now() - started >= timeout) {
        return false;
    }
    // Third call sleeps 3 ms, the twelfth 10; the last sleep may overrun the timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(++sleeps, 10)));
    return true;
}

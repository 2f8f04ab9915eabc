/*
 * Kills the running children's process groups when an interrupting signal arrives, and lets the
 * process end by that signal later. The handler shares two things with ordinary code: the table of
 * groups, filled by Register and emptied by Release, and the signal number, read by Interrupted
 * and EndIfInterrupted.
 */
#include "scanner/CInterrupts.h"

#include <atomic>

namespace {

// Process groups of the children now running; 0 marks a free slot. The
// handler walks this table, so it holds only lock-free atomics.
std::atomic<pid_t> gLiveGroups[CInterrupts::kMaxChildren];
std::atomic<int> gInterruptSignal{0};

static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the interrupt handler may only touch lock-free atomics");

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnInterrupt(int signal)
{
    int expected = 0;
    // Keeps the first signal: SIGINT followed by SIGTERM leaves SIGINT, which EndIfInterrupted
    // raises.
    gInterruptSignal.compare_exchange_strong(expected, signal);
    for (auto& group : gLiveGroups) {
        pid_t id = group.load();
        if (id > 0) {
            // A negative id addresses the whole process group.
            kill(-id, SIGKILL);
        }
    }
}

}  // namespace

void CInterrupts::Install()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kInterruptSignals) {
        sigaction(signal, &action, nullptr);
    }
}

bool CInterrupts::Interrupted()
{
    return gInterruptSignal.load() != 0;
}

void CInterrupts::EndIfInterrupted()
{
    int signal = gInterruptSignal.load();
    if (signal == 0) {
        return;
    }
    // The default action must be back before the raise, or OnInterrupt would run again; a signal
    // still blocked would stay pending.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

int CInterrupts::Register(pid_t group)
{
    for (int slot = 0; slot < kMaxChildren; ++slot) {
        pid_t expected = 0;
        // Claims the slot in one step, so two threads cannot take the same one.
        if (gLiveGroups[slot].compare_exchange_strong(expected, group)) {
            return slot;
        }
    }
    return -1;
}

void CInterrupts::Release(int slot)
{
    if (slot >= 0 && slot < kMaxChildren) {
        gLiveGroups[slot].store(0);
    }
}

sigset_t CInterrupts::BlockAll()
{
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    return previous;
}

void CInterrupts::RestoreMask(const sigset_t& previous)
{
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

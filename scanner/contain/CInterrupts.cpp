#include "scanner/contain/CInterrupts.h"

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "scanner/contain/CProbeLauncher.h"

namespace {

// The probes now running, each as its pid (low half) and how its processes
// are held (high half); 0 marks a free slot. The handler walks this table,
// so it holds only lock-free atomics.
std::atomic<std::uint64_t> gLiveProbes[CInterrupts::kMaxChildren];
// How many handlers are walking the table now.
std::atomic<int> gHandlersRunning{0};
std::atomic<int> gInterruptSignal{0};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the interrupt handler may only touch lock-free atomics");

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::uint64_t Encode(const SProbeHandle& probe)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(probe.pid)) |
           static_cast<std::uint64_t>(probe.processes) << 32;
}

SProbeHandle Decode(std::uint64_t entry)
{
    SProbeHandle probe;
    probe.pid = static_cast<pid_t>(entry & 0xFFFFFFFFU);
    probe.processes = static_cast<SContainment::EProcesses>(entry >> 32);
    return probe;
}

void OnInterrupt(int signal)
{
    int savedErrno = errno;
    ++gHandlersRunning;
    int expected = 0;
    gInterruptSignal.compare_exchange_strong(expected, signal);
    for (auto& entry : gLiveProbes) {
        std::uint64_t probe = entry.load();
        if (probe != 0) {
            CProbeLauncher::Kill(Decode(probe));
        }
    }
    --gHandlersRunning;
    errno = savedErrno;
}

void OnBrokenPipe(int) {}

}  // namespace

void CInterrupts::KeepBrokenPipesFromEnding()
{
    struct sigaction action {};
    action.sa_handler = OnBrokenPipe;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

void CInterrupts::Install(bool restartCalls)
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = restartCalls ? SA_RESTART : 0;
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
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

int CInterrupts::Register(const SProbeHandle& probe)
{
    std::uint64_t entry = Encode(probe);
    for (int slot = 0; slot < kMaxChildren; ++slot) {
        std::uint64_t expected = 0;
        if (gLiveProbes[slot].compare_exchange_strong(expected, entry)) {
            return slot;
        }
    }
    return -1;
}

void CInterrupts::Release(int slot)
{
    if (slot < 0 || slot >= kMaxChildren) {
        return;
    }
    gLiveProbes[slot].store(0);
    // A handler that read the entry before it was cleared counted itself in
    // first (all of it sequentially consistent), so it is seen here.
    while (gHandlersRunning.load() != 0) {
        sched_yield();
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

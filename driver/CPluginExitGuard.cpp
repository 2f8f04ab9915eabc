#include "driver/CPluginExitGuard.h"

#include <atomic>
#include <cstdlib>

#include "driver/ResultCode.h"

namespace {

// How many guards are alive; read by the exit handler on whichever thread
// called exit().
std::atomic<int> armed{0};

// Runs among the exit handlers. Handlers the plug-in registered after this
// one have run already; the rest of the process's shut-down is skipped, as
// the plug-in's state is not to be trusted.
void EndIfPluginExits()
{
    if (armed.load() > 0) {
        std::_Exit(kResultPluginExited);
    }
}

}  // namespace

CPluginExitGuard::CPluginExitGuard()
{
    static const bool registered = std::atexit(EndIfPluginExits) == 0;
    (void)registered;
    armed.fetch_add(1);
}

CPluginExitGuard::~CPluginExitGuard()
{
    armed.fetch_sub(1);
}

// Tells a plug-in that ends the process apart from a probe that ends.
//
// A plug-in that calls exit() from its code would otherwise end the probe
// with whatever status it chose, and a status of 0, 1 or 3 reads as a result
// of the probe's own. While a guard is alive, exit() ends the process with
// kResultPluginExited instead; outside any guard exit() is left alone, so
// the probe's own end is unchanged. _exit() and a forged info file cannot
// be told apart from within the process.
#pragma once

class CPluginExitGuard {
public:
    // Called by the probe on its main thread around everything it does while
    // the plug-in's code is loaded. The first guard registers the exit
    // handler; guards may nest.
    CPluginExitGuard();
    ~CPluginExitGuard();

    CPluginExitGuard(const CPluginExitGuard&) = delete;
    CPluginExitGuard& operator=(const CPluginExitGuard&) = delete;
};

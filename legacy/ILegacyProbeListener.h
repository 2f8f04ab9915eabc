// What the legacy reader tells about one probe while it goes: the steps it
// takes into the plug-in's code, the plug-in's answers and why it stopped.
// The probe listens to write its description of the plug-in and its failure
// line.
//
// Called by CZOQ2ParamFinder on the probe's one thread, in the order of the
// requests, each step before the plug-in's code runs for it. The reader
// borrows the listener. A listener must not throw: the reader does not
// expect it between the plug-in's requests.
#pragma once

#include <cstdint>
#include <string>

#include "driver/SZOQiInfo.h"

class ILegacyProbeListener {
public:
    // Before the plug-in's code runs for `step`: "load" (the executable and
    // its initialisers), "instance" (the entry), "open", "category",
    // "close".
    virtual void OnStep(const char* step) = 0;

    // The category answer, and the instrument name the info file would use
    // (the bundle's own name, or the path's base name) as the plug-in wrote
    // it, before any cleaning.
    virtual void OnCategory(int32_t category, const std::string& name) = 0;

    // Before the parameters are asked for, and after, with the parameters
    // of `record` as the info file lists an instrument's (the bypass
    // parameter first, then every automatable one in index order), their
    // names as the plug-in wrote them.
    virtual void OnReading() = 0;
    virtual void OnParameters(const SZOQiInfo& record) = 0;

    // The probe stopped at `step` (one of OnStep's, or "entry" when the
    // executable exports no entry) for the reason in `message`, one line.
    virtual void OnFailure(const char* step, const std::string& message) = 0;

protected:
    ~ILegacyProbeListener() = default;
};

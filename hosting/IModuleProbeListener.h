// What the component reader tells about one module while it goes: the steps
// it takes into the module's code, each class the factory lists, the start
// and end of each class it reads, and why a class or the module failed. The
// probe listens to write its description of the module and its failure
// line; the parameters of a class go to the reader's parameter sinks
// (IParameterSink.h), after OnReading.
//
// Called by CZOQ3ParamFinder and ZoqModule on the probe's one thread, each
// step before the module's code runs for it. The reader borrows the
// listener. A listener must not throw: the reader does not expect it
// between the plug-in's requests.
#pragma once

#include <cstdint>
#include <string>

#include "hosting/PClassInfo2.h"

namespace Orvanta {

class IModuleProbeListener {
public:
    // Before the module's code runs for `step`: "load" (the executable and
    // its initialisers), "entry" (its module entry), "factory"
    // (GetPluginFactory), "classes" (the factory's class list), "exit" (the
    // factory's release, the module's exit entry and its finalisers).
    virtual void OnStep(const char* step) = 0;

    // Class `index` as the factory listed it, at once, before any instance
    // is made. `instrument`: it is read as an instrument class; `audioModule`:
    // it is of the audio-module category (instrument or not), so it is read.
    virtual void OnClass(int32_t index, const PClassInfo2& info, bool instrument, bool audioModule) = 0;

    // Before class `index` is set up and read; its parameters follow
    // through the sink, or OnClassFailure.
    virtual void OnReading(int32_t index) = 0;

    // Class `index` could not be read: it stopped at `step` ("component",
    // "controller", "parameters", or "exception" for a class that is no
    // instrument whose code threw) for the reason in `message`, one line.
    virtual void OnClassFailure(int32_t index, const char* step, const std::string& message) = 0;

    // The module could not be read: it stopped at `step` (one of OnStep's)
    // for the reason in `message`, one line.
    virtual void OnFailure(const char* step, const std::string& message) = 0;

protected:
    ~IModuleProbeListener() = default;
};

}  // namespace Orvanta

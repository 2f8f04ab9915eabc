// The first operations of every plug-in object that the host initialises:
// both the component and the edit controller extend this interface.
#pragma once

#include "hosting/FUnknown.h"

namespace Orvanta {

class IPluginBase : public FUnknown {
public:
    // Slot 3. Called by the plug provider on the probe's thread, once per
    // instance, before any other use. `context` is the host context
    // (gStandardPluginContext); the plug-in may keep it with a reference of
    // its own. Answers kResultOk on success.
    virtual ZoqResult initialiseWithContext(FUnknown* context) = 0;
    // Slot 4. Called by the plug provider before it gives up its references;
    // the plug-in lets go of the host context here. The probe ignores the
    // answer.
    virtual ZoqResult shutDown() = 0;

    static const FUID iid;
};

}  // namespace Orvanta

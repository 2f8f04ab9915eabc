// The class factory of a component module: the object that the module's
// "GetPluginFactory" entry hands out, with one reference for the caller.
#pragma once

#include "hosting/FUnknown.h"

namespace Orvanta {

class IPluginFactory : public FUnknown {
public:
    // Slot 3. Not called by the probe.
    virtual ZoqResult reservedFactorySlot3() = 0;
    // Slot 4. Called by the module scan before every class index. Answers
    // the number of classes, indexed from 0; a negative number means none.
    virtual int32_t numberOfClasses() = 0;
    // Slot 5. Not called by the probe.
    virtual ZoqResult reservedFactorySlot5() = 0;
    // Slot 6. Called by the plug provider to make a component or controller.
    // On kResultOk, *obj holds a new object of class `classId` implementing
    // interface `interfaceId`, with one reference that the caller owns. Any
    // other answer is a failure; the probe then ignores *obj.
    virtual ZoqResult instantiateClass(const TUID classId, const TUID interfaceId, void** obj) = 0;

    static const FUID iid;
};

}  // namespace Orvanta

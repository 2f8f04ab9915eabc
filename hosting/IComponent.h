// The component of a plug-in class: the object the factory makes from a
// class identifier. It may also be its own edit controller.
#pragma once

#include "hosting/IPluginBase.h"

namespace Orvanta::Zoq {

class IComponent : public IPluginBase {
public:
    // Slot 5. Called by the plug provider after initialisation with 16 bytes
    // it zeroed and owns. On kResultOk they hold the class identifier of the
    // component's edit controller; 16 zero bytes mean there is none.
    virtual ZoqResult fetchControllerClassId(TUID classId) = 0;

    static const FUID iid;
};

}  // namespace Orvanta::Zoq

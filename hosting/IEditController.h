// The edit controller of a plug-in class: it lists the parameters a host may
// automate. Either the component itself or an object of its own class.
#pragma once

#include "hosting/ControllerParameterInfo.h"
#include "hosting/IPluginBase.h"

namespace Orvanta::Zoq {

class IEditController : public IPluginBase {
public:
    // Slots 5 to 7. Not called by the probe.
    virtual ZoqResult reservedControllerSlot5() = 0;
    virtual ZoqResult reservedControllerSlot6() = 0;
    virtual ZoqResult reservedControllerSlot7() = 0;
    // Slot 8. Called by the parameter reader before every parameter index.
    // Answers the number of parameters, indexed from 0; negative = failure.
    virtual int32_t numberOfParameters() = 0;
    // Slot 9. Called by the parameter reader with an index and a record the
    // probe zeroed and owns. kResultOk: the plug-in filled the record.
    virtual ZoqResult parameterInfoAt(int32_t index, ControllerParameterInfo* info) = 0;

    static const FUID iid;
};

}  // namespace Orvanta::Zoq

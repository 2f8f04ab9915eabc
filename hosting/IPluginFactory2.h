// The class factory with extended class information. The probe uses the
// object that "GetPluginFactory" returns as this interface without asking
// for it.
#pragma once

#include "hosting/IPluginFactory.h"
#include "hosting/PClassInfo2.h"

namespace Orvanta {

class IPluginFactory2 : public IPluginFactory {
public:
    // Slot 7. Called by the module scan with a class index and a record the
    // probe zeroed and owns; the plug-in fills the record. The probe ignores
    // the answer and reads the record whatever it says.
    virtual ZoqResult extendedClassInfoAt(int32_t index, PClassInfo2* info) = 0;

    static const FUID iid;
};

}  // namespace Orvanta

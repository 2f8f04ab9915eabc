// Hands out the component and edit controller of one plug-in class.
// Implemented by the probe (PlugProvider); used by the parameter reader.
#pragma once

#include "hosting/FUnknown.h"
#include "hosting/IComponent.h"
#include "hosting/IEditController.h"

namespace Orvanta {

class IPlugProvider : public FUnknown {
public:
    // Slot 3. Answers the component with one reference for the caller, or
    // null when it cannot be made.
    virtual Zoq::IComponent* getComponent() = 0;
    // Slot 4. Answers the edit controller with one reference for the caller,
    // or null when the component has none.
    virtual Zoq::IEditController* getController() = 0;
    // Slot 5. Gives back the references handed out by getComponent and
    // getController; either may be null. Pairs with each getComponent.
    virtual ZoqResult releasePlugIn(Zoq::IComponent* component, Zoq::IEditController* controller) = 0;

    static const FUID iid;
};

}  // namespace Orvanta

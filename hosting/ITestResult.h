// The sink a test reports to. The module scan implements it, and the same
// object is the host context every plug-in receives.
#pragma once

#include "hosting/FUnknown.h"

namespace Orvanta {

class ITestResult : public FUnknown {
public:
    // Slot 3. Any caller, any thread; `text` is zero-terminated UTF-16 that
    // stays the caller's. The probe's sink keeps nothing.
    virtual void addErrorMessage(const char16_t* text) = 0;
    // Slot 4. As addErrorMessage.
    virtual void addMessage(const char16_t* text) = 0;

    static const FUID iid;
};

}  // namespace Orvanta

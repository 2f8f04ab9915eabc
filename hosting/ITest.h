// One test the module scan runs: set up, run against a result sink, tear
// down. Implemented by the probe (CParameterInfoFinder).
#pragma once

#include "hosting/FUnknown.h"
#include "hosting/ITestResult.h"

namespace Orvanta {

class ITest : public FUnknown {
public:
    // Slot 3. Prepares the test; false means it cannot run.
    virtual bool setup() = 0;
    // Slot 4. Runs the test once after a successful setup; true on success.
    virtual bool run(ITestResult* result) = 0;
    // Slot 5. Gives back what setup took; called after run.
    virtual bool teardown() = 0;
    // Slot 6. A UTF-16 description owned by the test, or null.
    virtual const char16_t* getDescription() = 0;

    static const FUID iid;
};

}  // namespace Orvanta

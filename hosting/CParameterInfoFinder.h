// Reads one instrument class of a component module: takes component and
// controller from a plug provider, collects the controller's units and its
// automatable parameters with their unit paths, and hands the class and each
// parameter it accepts to a parameter sink (IParameterSink.h). Written as a
// test, so the module scan can run it like one. Made and run by the module
// scan (CZOQ3ParamFinder) on the probe's one thread.
#pragma once

#include <string>

#include "hosting/CUnitPathCache.h"
#include "hosting/IParameterSink.h"
#include "hosting/IPlugProvider.h"
#include "hosting/ITest.h"
#include "hosting/IUnitInfo.h"
#include "hosting/TOwnInterface.h"
#include "hosting/UnitList.h"

namespace Orvanta {

class CParameterInfoFinder : public TOwnInterface<ITest, CParameterInfoFinder> {
public:
    // Adds a reference to `provider` (may be null); `sink` is borrowed (may
    // be null: run then fails); `instrumentName` is the class name the sink
    // receives.
    CParameterInfoFinder(IPlugProvider* provider, IParameterSink* sink, const std::string& instrumentName);
    // Gives back the provider's reference; touches nothing else.
    virtual ~CParameterInfoFinder();

    // ITest
    bool setup() override;
    // Hands the class to the sink and answers true, or answers false, with
    // Failure() saying why, having handed the sink nothing.
    bool run(ITestResult* result) override;
    bool teardown() override;
    const char16_t* getDescription() override;

    // FUnknown (TOwnInterface): answers FUnknown and ITest; the last release
    // destroys.

    // Why the last setup or run answered false, in one line; empty after
    // they succeeded.
    const std::string& Failure() const { return failure; }

private:
    bool ReadUnits(Zoq::IUnitInfo* unitInfo, UnitList& units);
    void ReadParameter(int32_t index, CUnitPathCache& paths);
    bool Fail(const std::string& why);

    IPlugProvider* provider;
    Zoq::IComponent* component = nullptr;
    Zoq::IEditController* controller = nullptr;
    IParameterSink* sink;
    std::string instrumentName;
    std::string failure;
};

}  // namespace Orvanta

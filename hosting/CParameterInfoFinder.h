// Reads one instrument class of a component module: takes component and
// controller from a plug provider, collects the controller's units and its
// automatable parameters with their unit paths, and appends one instrument
// record. Written as a test, so the module scan can run it like one.
#pragma once

#include <string>
#include <vector>

#include "driver/SZOQiInfo.h"
#include "hosting/IPlugProvider.h"
#include "hosting/ITest.h"
#include "hosting/IUnitInfo.h"
#include "hosting/TOwnInterface.h"
#include "hosting/UnitList.h"

namespace Orvanta {

class CParameterInfoFinder : public TOwnInterface<ITest, CParameterInfoFinder> {
public:
    // Adds a reference to `provider` (may be null); `instruments` is
    // borrowed; `instrumentName` becomes the record's name.
    CParameterInfoFinder(IPlugProvider* provider, SZOQiInfoList* instruments, const std::string& instrumentName);
    // Gives back the provider's reference; touches nothing else.
    virtual ~CParameterInfoFinder();

    // ITest
    bool setup() override;
    bool run(ITestResult* result) override;
    bool teardown() override;
    const char16_t* getDescription() override;

    // FUnknown (TOwnInterface): answers FUnknown and ITest; the last release
    // destroys.

    // Puts the names of unit `unitId` and of its enclosing units in front of
    // `parameter`'s unit names, outermost first. Units without a parent are
    // never named; every unit carrying the identifier is named. A parent
    // chain that loops is followed no more levels than `units` has entries.
    static void GetUnitRelation(int32_t unitId, const UnitList* units, SZOQiParameterInfo* parameter);

private:
    static void PutUnitPath(int32_t unitId, const UnitList* units, SZOQiParameterInfo* parameter,
                            std::vector<const std::string*>& innermostFirst);
    static void AddUnitPath(int32_t unitId, const UnitList& units, std::vector<const std::string*>& innermostFirst,
                            int32_t levelsLeft);
    bool ReadUnits(Zoq::IUnitInfo* unitInfo, UnitList& units);
    void ReadParameter(int32_t index, const UnitList& units, SZOQiInfo& record);

    IPlugProvider* provider;
    Zoq::IComponent* component = nullptr;
    Zoq::IEditController* controller = nullptr;
    SZOQiInfoList* instruments;
    std::string instrumentName;
    std::vector<const std::string*> unitScratch;  // for PutUnitPath
};

}  // namespace Orvanta

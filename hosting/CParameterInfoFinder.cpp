#include "hosting/CParameterInfoFinder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/UString.h"
#include "driver/ParameterIds.h"
#include "hosting/FUnknownPtr.h"
#include "hosting/IUnitInfo.h"

namespace Orvanta {

namespace {

constexpr int32_t kTitleUnits = 128;
constexpr int32_t kTitleBytes = 256;

}  // namespace

CParameterInfoFinder::CParameterInfoFinder(IPlugProvider* provider, SZOQiInfoList* instruments,
                                           const std::string& instrumentName)
    : provider(provider), instruments(instruments), instrumentName(instrumentName)
{
    if (provider != nullptr) {
        provider->addRef();
    }
}

CParameterInfoFinder::~CParameterInfoFinder()
{
    if (provider != nullptr) {
        provider->release();
    }
}

bool CParameterInfoFinder::setup()
{
    if (provider == nullptr) {
        return false;
    }
    component = provider->getComponent();
    controller = provider->getController();
    return component != nullptr;
}

bool CParameterInfoFinder::run(ITestResult* result)
{
    if (result == nullptr || component == nullptr || controller == nullptr || instruments == nullptr) {
        return false;
    }
    UnitList units;
    FUnknownPtr<Zoq::IUnitInfo> unitInfo(controller);
    if (unitInfo && !ReadUnits(unitInfo.get(), units)) {
        return false;
    }
    if (controller->numberOfParameters() < 0) {
        return false;
    }
    SZOQiInfo record;
    for (int32_t index = 0; index < controller->numberOfParameters(); ++index) {
        ReadParameter(index, units, record);
    }
    record.name = instrumentName;
    instruments->push_back(std::move(record));
    return true;
}

// Collects every unit record the controller can give; false when the count
// itself is a failure.
bool CParameterInfoFinder::ReadUnits(Zoq::IUnitInfo* unitInfo, UnitList& units)
{
    int32_t count = unitInfo->numberOfUnits();
    if (count < 0) {
        return false;
    }
    // Zeroed once, not between indices: a record filled only in part keeps
    // what the previous unit left there.
    Zoq::UnitInfo buffer;
    std::memset(&buffer, 0, sizeof buffer);
    for (int32_t index = 0; index < count; ++index) {
        if (unitInfo->unitInfoAt(index, &buffer) == kResultOk) {
            units.append(buffer);
        }
    }
    return true;
}

// Appends parameter `index` to `record` when it can be read, may be
// automated, has a title and an identifier in range.
void CParameterInfoFinder::ReadParameter(int32_t index, const UnitList& units, SZOQiInfo& record)
{
    Zoq::ControllerParameterInfo info;
    std::memset(&info, 0, sizeof info);
    if (controller->parameterInfoAt(index, &info) != kResultOk) {
        return;
    }
    if ((info.flags & Zoq::kParameterCanAutomate) == 0) {
        return;
    }
    char title[kTitleBytes] = {};
    UString(info.title, kTitleUnits).toAscii(title, kTitleBytes);
    if (title[0] == '\0') {
        return;
    }
    SZOQiParameterInfo parameter;
    parameter.id = MakeParameterId(static_cast<int32_t>(info.parameterId));
    parameter.name = title;
    if (parameter.id > kMaxParameterId) {
        return;
    }
    PutUnitPath(info.unitId, &units, &parameter, unitScratch);
    record.parameters.push_back(std::move(parameter));
}

bool CParameterInfoFinder::teardown()
{
    if (component != nullptr) {
        provider->releasePlugIn(component, controller);
    }
    return true;
}

const char16_t* CParameterInfoFinder::getDescription()
{
    return nullptr;
}

void CParameterInfoFinder::GetUnitRelation(int32_t unitId, const UnitList* units, SZOQiParameterInfo* parameter)
{
    std::vector<const std::string*> innermostFirst;
    PutUnitPath(unitId, units, parameter, innermostFirst);
}

// Names are collected innermost first and put in front of the path in one
// step, which gives the same order as putting each in front as it is found.
// `innermostFirst` is scratch space, kept by the caller so that reading many
// parameters does not allocate it anew for each.
void CParameterInfoFinder::PutUnitPath(int32_t unitId, const UnitList* units, SZOQiParameterInfo* parameter,
                                       std::vector<const std::string*>& innermostFirst)
{
    if (units == nullptr || parameter == nullptr) {
        return;
    }
    innermostFirst.clear();
    AddUnitPath(unitId, *units, innermostFirst, units->count());
    if (innermostFirst.empty()) {
        return;
    }
    std::vector<std::string> path;
    path.reserve(innermostFirst.size() + parameter->unitNames.size());
    for (auto name = innermostFirst.rbegin(); name != innermostFirst.rend(); ++name) {
        path.push_back(**name);
    }
    std::move(parameter->unitNames.begin(), parameter->unitNames.end(), std::back_inserter(path));
    parameter->unitNames = std::move(path);
}

// Each level names every unit carrying `unitId`, in list order, each
// followed by its own enclosing units.
void CParameterInfoFinder::AddUnitPath(int32_t unitId, const UnitList& units,
                                       std::vector<const std::string*>& innermostFirst, int32_t levelsLeft)
{
    if (levelsLeft <= 0) {
        return;
    }
    const std::vector<int32_t>* matches = units.namedUnitsWithId(unitId);
    if (matches == nullptr) {
        return;
    }
    for (int32_t position : *matches) {
        // Units that share an identifier are all named, so a cycle through
        // several of them branches at every level. A path through distinct
        // units never holds more names than the list has units; stopping
        // there keeps such a plug-in from making the walk endless.
        if (innermostFirst.size() >= static_cast<size_t>(units.count())) {
            return;
        }
        innermostFirst.push_back(&units.nameAt(position));
        AddUnitPath(units.at(position).parentId, units, innermostFirst, levelsLeft - 1);
    }
}

}  // namespace Orvanta

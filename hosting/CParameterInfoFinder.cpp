#include "hosting/CParameterInfoFinder.h"

#include <algorithm>
#include <cstring>

#include "driver/ParameterIds.h"
#include "hosting/FUnknownPtr.h"
#include "hosting/IUnitInfo.h"

namespace Orvanta {

namespace {

constexpr int32_t kTitleUnits = 128;

// The info file holds each title unit's low byte up to the first zero byte
// (CInfoFileText::NameLine), so a title whose first unit has a zero low byte
// would be listed without a name; it is left out like an empty one.
bool HasName(std::u16string_view title)
{
    return !title.empty() && (title.front() & 0xFF) != 0;
}

}  // namespace

CParameterInfoFinder::CParameterInfoFinder(IPlugProvider* provider, IParameterSink* sink,
                                           const std::string& instrumentName)
    : provider(provider), sink(sink), instrumentName(instrumentName)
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
    failure.clear();
    if (provider == nullptr) {
        return Fail("no plug provider");
    }
    component = provider->getComponent();
    controller = provider->getController();
    return component != nullptr || Fail("the component could not be made");
}

bool CParameterInfoFinder::run(ITestResult* result)
{
    failure.clear();
    if (result == nullptr || sink == nullptr) {
        return Fail("no result or parameter sink");
    }
    if (component == nullptr) {
        return Fail("not set up");
    }
    if (controller == nullptr) {
        return Fail("the component has no edit controller");
    }
    UnitList units;
    FUnknownPtr<Zoq::IUnitInfo> unitInfo(controller);
    if (unitInfo && !ReadUnits(unitInfo.get(), units)) {
        return false;
    }
    const int32_t count = controller->numberOfParameters();
    if (count < 0) {
        return Fail("the controller answered a negative parameter count (" + std::to_string(count) + ")");
    }
    sink->OnClassBegin(instrumentName);
    CUnitPathCache paths(units);
    for (int32_t index = 0; index < controller->numberOfParameters(); ++index) {
        ReadParameter(index, paths);
    }
    sink->OnClassEnd();
    return true;
}

// Collects every unit record the controller can give; false when the count
// itself is a failure.
bool CParameterInfoFinder::ReadUnits(Zoq::IUnitInfo* unitInfo, UnitList& units)
{
    int32_t count = unitInfo->numberOfUnits();
    if (count < 0) {
        return Fail("the controller answered a negative unit count (" + std::to_string(count) + ")");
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

// Hands parameter `index` to the sink when it can be read, may be
// automated, has a name and an identifier in range.
void CParameterInfoFinder::ReadParameter(int32_t index, CUnitPathCache& paths)
{
    Zoq::ControllerParameterInfo info;
    std::memset(&info, 0, sizeof info);
    if (controller->parameterInfoAt(index, &info) != kResultOk) {
        return;
    }
    if ((info.flags & Zoq::kParameterCanAutomate) == 0) {
        return;
    }
    const char16_t* titleEnd = std::find(info.title, info.title + kTitleUnits, u'\0');
    const std::u16string_view title(info.title, static_cast<size_t>(titleEnd - info.title));
    if (!HasName(title)) {
        return;
    }
    const int32_t id = MakeParameterId(static_cast<int32_t>(info.parameterId));
    if (id > kMaxParameterId) {
        return;
    }
    sink->OnParameter(id, title, info.unitId, paths);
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

bool CParameterInfoFinder::Fail(const std::string& why)
{
    failure = why;
    return false;
}

}  // namespace Orvanta

// The 16-byte identifiers of the component interfaces, in the order in which
// they are stored. Each interface class also carries a static FUID `iid`
// made from its constant before main runs (InterfaceIds.cpp); queries
// compare against the 16 bytes of that member.
#pragma once

#include "base/FUID.h"

namespace Orvanta {
extern const TUID IPlugProvider_iid;
}
namespace Orvanta::Zoq {
extern const TUID IUnitData_iid;
extern const TUID IProgramListData_iid;
extern const TUID IUnitInfo_iid;
extern const TUID IUnitHandler_iid;
extern const TUID IEditControllerHostEditing_iid;
extern const TUID IMidiMapping_iid;
extern const TUID IEditController2_iid;
extern const TUID IEditController_iid;
extern const TUID IComponentHandler2_iid;
extern const TUID IComponentHandler_iid;
}  // namespace Orvanta::Zoq
namespace Orvanta {
extern const TUID ITestFactory_iid;
extern const TUID ITestSuite_iid;
extern const TUID ITestResult_iid;
extern const TUID ITest_iid;
}  // namespace Orvanta
namespace Orvanta::Zoq {
extern const TUID IAudioPresentationLatency_iid;
extern const TUID IAudioProcessor_iid;
extern const TUID IComponent_iid;
}  // namespace Orvanta::Zoq
namespace Orvanta {
extern const TUID IPluginFactory3_iid;
extern const TUID IPluginFactory2_iid;
extern const TUID IPluginFactory_iid;
extern const TUID IPluginBase_iid;
extern const TUID FUnknown_iid;
}  // namespace Orvanta

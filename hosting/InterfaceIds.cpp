/*
 * Gives each interface its 16-byte identifier twice: as a constant array, and as the static `iid`
 * member constructed from that array at start-up. Code that names an interface by type, such as
 * FUnknownPtr<I>, passes I::iid.data, and the object asked compares those bytes to decide what to
 * hand out. The values are a contract with separately built plug-ins, so a changed digit still
 * compiles but makes queries for that interface fail.
 */
#include "hosting/InterfaceIds.h"

#include "hosting/FUnknown.h"
#include "hosting/IComponent.h"
#include "hosting/IEditController.h"
#include "hosting/IPlugProvider.h"
#include "hosting/IPluginBase.h"
#include "hosting/IPluginFactory.h"
#include "hosting/IPluginFactory2.h"
#include "hosting/ITest.h"
#include "hosting/ITestResult.h"
#include "hosting/IUnitInfo.h"
#include "hosting/OtherInterfaces.h"

// Each identifier is written as four 32-bit words, each stored most
// significant byte first, so the bytes are the same on every machine.
#define ZOQ_IID_WORD(w)                                                                                                \
    static_cast<char>(((w) >> 24) & 0xFF), static_cast<char>(((w) >> 16) & 0xFF),                                      \
        static_cast<char>(((w) >> 8) & 0xFF), static_cast<char>((w)&0xFF)
// The braces make the result an initialiser of exactly 16 elements. The explicit casts to char
// matter where char is signed: a byte such as 0xDB does not fit, and braces reject an implicit
// narrowing conversion.
#define ZOQ_IID(w1, w2, w3, w4)                                                                                        \
    {                                                                                                                  \
        ZOQ_IID_WORD(w1), ZOQ_IID_WORD(w2), ZOQ_IID_WORD(w3), ZOQ_IID_WORD(w4)                                         \
    }

// The constants are constant-initialised; the FUID members below are made
// from them during static initialisation, in this same order.

namespace Orvanta {
// A const object at namespace scope is private to its file by default; extern, as in
// InterfaceIds.h, lets other files link to these constants.
extern const TUID IPlugProvider_iid = ZOQ_IID(0xDB014121u, 0x09144BAAu, 0x87627896u, 0xBE41AF5Du);
}  // namespace Orvanta

namespace Orvanta::Zoq {
extern const TUID IUnitData_iid = ZOQ_IID(0x6C389611u, 0xD391455Du, 0xB870B833u, 0x94A0EFDDu);
extern const TUID IProgramListData_iid = ZOQ_IID(0x8683B01Fu, 0x7B354F70u, 0xA2651DECu, 0x353AF4FFu);
extern const TUID IUnitInfo_iid = ZOQ_IID(0x3D4BD6B5u, 0x913A4FD2u, 0xA886E768u, 0xA5EB92C1u);
extern const TUID IUnitHandler_iid = ZOQ_IID(0x4B5147F8u, 0x4654486Bu, 0x8DAB30BAu, 0x163A3C56u);
extern const TUID IEditControllerHostEditing_iid = ZOQ_IID(0xC1271208u, 0x70594098u, 0xB9DD34B3u, 0x6BB0195Eu);
extern const TUID IMidiMapping_iid = ZOQ_IID(0xDF0FF9F7u, 0x49B74669u, 0xB63AB732u, 0x7ADBF5E5u);
extern const TUID IEditController2_iid = ZOQ_IID(0x7F4EFE59u, 0xF3204967u, 0xAC27A3AEu, 0xAFB63038u);
// PlugProvider sends this both to the component, to learn whether it is its own controller, and to
// the factory, when a separate controller has to be made.
extern const TUID IEditController_iid = ZOQ_IID(0xDCD7BBE3u, 0x7742448Du, 0xA874AACCu, 0x979C759Eu);
extern const TUID IComponentHandler2_iid = ZOQ_IID(0xF040B4B3u, 0xA36045ECu, 0xABCDC045u, 0xB4D5A2CCu);
extern const TUID IComponentHandler_iid = ZOQ_IID(0x93A0BEA3u, 0x0BD045DBu, 0x8E890B0Cu, 0xC1E46AC6u);
}  // namespace Orvanta::Zoq

namespace Orvanta {
extern const TUID ITestFactory_iid = ZOQ_IID(0xAB483D3Au, 0x15264650u, 0xBF86EEF6u, 0x9A327A93u);
extern const TUID ITestSuite_iid = ZOQ_IID(0x5CA7106Fu, 0x98784AA5u, 0xB4D30D71u, 0x2F5F1498u);
extern const TUID ITestResult_iid = ZOQ_IID(0x69796279u, 0xF651418Bu, 0xB24D79B7u, 0xD7C527F4u);
extern const TUID ITest_iid = ZOQ_IID(0xFE64FC19u, 0x95684F53u, 0xAAA78DC8u, 0x7228338Eu);
}  // namespace Orvanta

namespace Orvanta::Zoq {
extern const TUID IAudioPresentationLatency_iid = ZOQ_IID(0x309ECE78u, 0xEB7D4FAEu, 0x8B2225D9u, 0x09FD08B6u);
extern const TUID IAudioProcessor_iid = ZOQ_IID(0x42043F99u, 0xB7DA453Cu, 0xA569E79Du, 0x9AAEC33Du);
extern const TUID IComponent_iid = ZOQ_IID(0xE831FF31u, 0xF2D54301u, 0x928EBBEEu, 0x25697802u);
}  // namespace Orvanta::Zoq

namespace Orvanta {
extern const TUID IPluginFactory3_iid = ZOQ_IID(0x4555A2ABu, 0xC1234E57u, 0x9B122910u, 0x36878931u);
extern const TUID IPluginFactory2_iid = ZOQ_IID(0x0007B650u, 0xF24B4C0Bu, 0xA464EDB9u, 0xF00B2ABBu);
extern const TUID IPluginFactory_iid = ZOQ_IID(0x7A4D811Cu, 0x52114A1Fu, 0xAED9D2EEu, 0x0B43BF9Fu);
extern const TUID IPluginBase_iid = ZOQ_IID(0x22888DDBu, 0x156E45AEu, 0x8358B348u, 0x08190625u);
// Through the macros the third word fills bytes 8 to 11 as C0 00 00 00, and the last word fills
// bytes 12 to 15 as 00 00 00 46.
extern const TUID FUnknown_iid = ZOQ_IID(0x00000000u, 0x00000000u, 0xC0000000u, 0x00000046u);
}  // namespace Orvanta

namespace Orvanta {
// The arrays hold their bytes before these constructors run, so the constructors can rely on them.
// Order against other files is not fixed: a static object elsewhere that queries from its
// constructor could meet an `iid` not yet made.
const FUID IPlugProvider::iid(IPlugProvider_iid);
}  // namespace Orvanta

namespace Orvanta::Zoq {
const FUID IUnitData::iid(IUnitData_iid);
const FUID IProgramListData::iid(IProgramListData_iid);
const FUID IUnitInfo::iid(IUnitInfo_iid);
const FUID IUnitHandler::iid(IUnitHandler_iid);
const FUID IEditControllerHostEditing::iid(IEditControllerHostEditing_iid);
const FUID IMidiMapping::iid(IMidiMapping_iid);
const FUID IEditController2::iid(IEditController2_iid);
const FUID IEditController::iid(IEditController_iid);
const FUID IComponentHandler2::iid(IComponentHandler2_iid);
const FUID IComponentHandler::iid(IComponentHandler_iid);
}  // namespace Orvanta::Zoq

namespace Orvanta {
const FUID ITestFactory::iid(ITestFactory_iid);
const FUID ITestSuite::iid(ITestSuite_iid);
const FUID ITestResult::iid(ITestResult_iid);
const FUID ITest::iid(ITest_iid);
}  // namespace Orvanta

namespace Orvanta::Zoq {
const FUID IAudioPresentationLatency::iid(IAudioPresentationLatency_iid);
const FUID IAudioProcessor::iid(IAudioProcessor_iid);
const FUID IComponent::iid(IComponent_iid);
}  // namespace Orvanta::Zoq

namespace Orvanta {
const FUID IPluginFactory3::iid(IPluginFactory3_iid);
const FUID IPluginFactory2::iid(IPluginFactory2_iid);
const FUID IPluginFactory::iid(IPluginFactory_iid);
const FUID IPluginBase::iid(IPluginBase_iid);
// Each interface derived from FUnknown hides this member with its own `iid`. One that forgot to
// declare it would still compile, and I::iid would then quietly name its base, so queries would
// ask for the wrong interface.
const FUID FUnknown::iid(FUnknown_iid);
}  // namespace Orvanta

// The component route's reader: probes every instrument class of one
// component module and hands each class it can read, with its parameters,
// to a parameter sink (IParameterSink.h). The same object is the
// host context every plug-in of the module receives.
#pragma once

#include <string>

#include "base/TLinkedList.h"
#include "hosting/CParameterInfoFinder.h"
#include "hosting/IParameterSink.h"
#include "hosting/IPluginFactory2.h"
#include "hosting/ITestResult.h"
#include "hosting/PClassInfo2.h"
#include "hosting/TOwnInterface.h"

namespace Orvanta {

class CZOQ3ParamFinder final : public TOwnInterface<ITestResult, CZOQ3ParamFinder, LastRelease::Keeps> {
public:
    // `sink` is borrowed (may be null: nothing is read then). Becomes the
    // host context (gStandardPluginContext) and stays it after it ends.
    explicit CZOQ3ParamFinder(IParameterSink* sink);
    // Destroys the tests, and with them their providers.
    ~CZOQ3ParamFinder();

    CZOQ3ParamFinder(const CZOQ3ParamFinder&) = delete;
    CZOQ3ParamFinder& operator=(const CZOQ3ParamFinder&) = delete;

    // Opens the module at `pluginPath`, reads every instrument class and
    // closes the module again. Returns 0, 4, 7 or 8 (driver/ResultCode.h).
    int LoadAndReadZOQ3(const std::string& pluginPath);

    // Takes ownership of `test` and runs it with the others; null is ignored.
    void AddZOQi(CParameterInfoFinder* test);

    // ITestResult: messages are not kept.
    void addErrorMessage(const char16_t* text) override;
    void addMessage(const char16_t* text) override;

    // FUnknown (TOwnInterface): answers FUnknown and ITestResult. The
    // creator owns the object, so a plug-in that releases the host context
    // too often cannot end it under the scan.

private:
    static bool IsInstrumentClass(const PClassInfo2& info);
    void CollectTests(IPluginFactory2* factory);
    void RunTests();

    IParameterSink* sink;
    TLinkedList<CParameterInfoFinder*> tests;
};

}  // namespace Orvanta

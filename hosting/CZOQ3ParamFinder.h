// The component route's reader: probes every instrument class of one
// component module and hands each class it can read, with its parameters,
// to a parameter sink (IParameterSink.h). The same object is the host
// context every plug-in of the module receives.
//
// Made by the probe, used on its one thread for one module. The reader owns
// the module while it is open, its tests and their providers; it borrows the
// sinks and the listener. Failures are answered as result codes
// (driver/ResultCode.h), and told to the listener with their reason.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/TLinkedList.h"
#include "hosting/CParameterInfoFinder.h"
#include "hosting/IModuleProbeListener.h"
#include "hosting/IParameterSink.h"
#include "hosting/IPluginFactory2.h"
#include "hosting/ITestResult.h"
#include "hosting/PClassInfo2.h"
#include "hosting/PlugProvider.h"
#include "hosting/TOwnInterface.h"
#include "hosting/ZoqModule.h"

namespace Orvanta {

class CZOQ3ParamFinder final : public TOwnInterface<ITestResult, CZOQ3ParamFinder, LastRelease::Keeps> {
public:
    // `sink` is borrowed (may be null: nothing is read then), and so is
    // `listener` (may be null). Becomes the host context
    // (gStandardPluginContext) and stays it after it ends.
    explicit CZOQ3ParamFinder(IParameterSink* sink, IModuleProbeListener* listener = nullptr);
    // Destroys the tests, and with them their providers, then closes a
    // module still open.
    ~CZOQ3ParamFinder();

    CZOQ3ParamFinder(const CZOQ3ParamFinder&) = delete;
    CZOQ3ParamFinder& operator=(const CZOQ3ParamFinder&) = delete;

    // Opens the module at `pluginPath`, reads every instrument class and
    // closes the module again. Returns 0, 4, 7 or 8 (driver/ResultCode.h).
    int LoadAndReadZOQ3(const std::string& pluginPath);

    // LoadAndReadZOQ3 in the phases of the describing form, which together
    // send the same requests in the same order, and then those of the
    // classes that are no instruments:
    //
    // ReadInstrumentClasses reads as LoadAndReadZOQ3 does but leaves the
    // module open. With a sink for other classes (SetOtherClassesSink), it
    // also keeps each class of the audio-module category that is no
    // instrument as it lists it, to be read by ReadOtherClasses once the
    // instruments' result stands.
    int ReadInstrumentClasses(const std::string& pluginPath);
    void SetOtherClassesSink(IParameterSink* otherSink) { otherClassesSink = otherSink; }
    // Reads each kept class with an instrument class's requests, in listing
    // order, into the other classes' sink. A class whose code throws is told
    // to the listener as failed, is given back, and the next one is read.
    void ReadOtherClasses();
    // Releases the factory, runs the module's exit and lets the bundle go.
    void CloseModule() { module.reset(); }

    // Takes ownership of `test` and runs it with the others; null is ignored.
    void AddZOQi(CParameterInfoFinder* test);

    // ITestResult: messages are not kept.
    void addErrorMessage(const char16_t* text) override;
    void addMessage(const char16_t* text) override;

    // FUnknown (TOwnInterface): answers FUnknown and ITestResult. The
    // creator owns the object, so a plug-in that releases the host context
    // too often cannot end it under the scan.

private:
    // A class the scan made a test for: where the factory listed it, and
    // its provider, which the test holds.
    struct SClassTest {
        int32_t index = 0;
        CParameterInfoFinder* test = nullptr;
        PlugProvider* provider = nullptr;
    };

    static bool IsAudioModuleClass(const PClassInfo2& info);
    static bool IsInstrumentClass(const PClassInfo2& info);
    void CollectTests(IPluginFactory2* factory);
    SClassTest MakeTest(IPluginFactory2* factory, int32_t index, const PClassInfo2& info, IParameterSink* classSink);
    void RunTests();
    void RunTest(CParameterInfoFinder& test, const SClassTest* entry);
    void ReadOtherClass(const SClassTest& entry);
    void ClassFailed(const SClassTest* entry, const char* step, const std::string& message);

    IParameterSink* sink;
    IModuleProbeListener* listener;
    IParameterSink* otherClassesSink = nullptr;
    std::unique_ptr<ZoqModule> module;
    TLinkedList<CParameterInfoFinder*> tests;
    std::vector<SClassTest> instrumentClasses;  // the tests' classes, in the tests' order
    std::vector<SClassTest> otherClasses;       // owns their tests
};

}  // namespace Orvanta

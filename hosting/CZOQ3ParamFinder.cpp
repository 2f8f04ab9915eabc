#include "hosting/CZOQ3ParamFinder.h"

#include <cstring>
#include <exception>
#include <string_view>

#include "base/FieldText.h"
#include "base/TLinkedListIterator.h"
#include "driver/ResultCode.h"

namespace Orvanta {

namespace {

constexpr std::string_view kInstrumentCategory = "Audio Module Class";
constexpr std::string_view kInstrumentSubCategory = "Instrument";

}  // namespace

CZOQ3ParamFinder::CZOQ3ParamFinder(IParameterSink* sink, IModuleProbeListener* listener)
    : sink(sink), listener(listener)
{
    gStandardPluginContext = this;
}

CZOQ3ParamFinder::~CZOQ3ParamFinder()
{
    for (int32_t index = 0; index < tests.total(); ++index) {
        CParameterInfoFinder* test = tests.at(index);
        delete test;  // NOLINT(clang-analyzer-cplusplus.NewDelete): each entry is a distinct test
    }
    tests.removeAll();
    for (const SClassTest& other : otherClasses) {
        delete other.test;
    }
    // A provider still holding a plug-in (left so by an exception) gives it
    // back as it ends, which needs the module's code: the module goes last.
    module.reset();
}

int CZOQ3ParamFinder::LoadAndReadZOQ3(const std::string& pluginPath)
{
    const int code = ReadInstrumentClasses(pluginPath);
    CloseModule();
    return code;
}

int CZOQ3ParamFinder::ReadInstrumentClasses(const std::string& pluginPath)
{
    if (sink == nullptr || pluginPath.empty()) {
        return kResultBadArguments;
    }
    module = std::make_unique<ZoqModule>(pluginPath.c_str(), listener);
    if (module->bundle == nullptr || module->factory == nullptr) {
        return kResultNoInstance;
    }
    if (listener != nullptr) {
        listener->OnStep("classes");
    }
    CollectTests(module->factory);
    if (tests.total() == 0) {
        if (listener != nullptr) {
            listener->OnFailure("classes", "no instrument class: none is of the category \"Audio Module Class\" "
                                           "with \"Instrument\" among its sub-categories");
        }
        return kResultNotInstrument;
    }
    RunTests();
    // Every test has given its plug-in back; the module may go.
    return kResultSuccess;
}

// One test per instrument class, in class order. The class count is asked
// again before every index, as a factory may change its mind.
void CZOQ3ParamFinder::CollectTests(IPluginFactory2* factory)
{
    for (int32_t index = 0; index < factory->numberOfClasses(); ++index) {
        PClassInfo2 info;
        std::memset(&info, 0, sizeof info);
        factory->extendedClassInfoAt(index, &info);
        const bool instrument = IsInstrumentClass(info);
        const bool audioModule = IsAudioModuleClass(info);
        if (listener != nullptr) {
            listener->OnClass(index, info, instrument, audioModule);
        }
        if (instrument) {
            SClassTest made = MakeTest(factory, index, info, sink);
            AddZOQi(made.test);
            instrumentClasses.push_back(made);
        } else if (audioModule && otherClassesSink != nullptr) {
            otherClasses.push_back(MakeTest(factory, index, info, otherClassesSink));
        }
    }
}

CZOQ3ParamFinder::SClassTest CZOQ3ParamFinder::MakeTest(IPluginFactory2* factory, int32_t index,
                                                        const PClassInfo2& info, IParameterSink* classSink)
{
    SClassTest made;
    made.index = index;
    made.provider = new PlugProvider(factory, info, false);
    made.test = new CParameterInfoFinder(made.provider, classSink, std::string(FieldText(info.className)));
    // The test holds its own reference now, and the provider lives as long
    // as the test.
    made.provider->release();
    return made;
}

bool CZOQ3ParamFinder::IsAudioModuleClass(const PClassInfo2& info)
{
    return FieldText(info.category) == kInstrumentCategory;
}

bool CZOQ3ParamFinder::IsInstrumentClass(const PClassInfo2& info)
{
    return IsAudioModuleClass(info) &&
           FieldText(info.subCategories).find(kInstrumentSubCategory) != std::string_view::npos;
}

// Each test sets up, reads and gives back its own instance before the next
// one starts.
void CZOQ3ParamFinder::RunTests()
{
    TLinkedListIterator<CParameterInfoFinder*> iterator(tests);
    size_t next = 0;
    while (!iterator.done()) {
        CParameterInfoFinder* test = iterator.next();
        // The classes' entries follow the tests' order; a test added from
        // outside has none.
        const SClassTest* entry = nullptr;
        if (next < instrumentClasses.size() && instrumentClasses[next].test == test) {
            entry = &instrumentClasses[next++];
        }
        if (test != nullptr) {
            RunTest(*test, entry);
        }
    }
}

// Set up, read, given back; a failure is told with the step it stopped at.
void CZOQ3ParamFinder::RunTest(CParameterInfoFinder& test, const SClassTest* entry)
{
    if (listener != nullptr && entry != nullptr) {
        listener->OnReading(entry->index);
    }
    if (!test.setup()) {
        const bool told = entry != nullptr && !entry->provider->setupFailure().empty();
        ClassFailed(entry, "component", told ? entry->provider->setupFailure() : test.Failure());
        return;
    }
    const bool hasController = entry == nullptr || entry->provider->hasController();
    if (!test.run(this)) {
        if (hasController || entry->provider->setupFailure().empty()) {
            ClassFailed(entry, hasController ? "parameters" : "controller", test.Failure());
        } else {
            ClassFailed(entry, "controller", entry->provider->setupFailure());
        }
    }
    test.teardown();
}

void CZOQ3ParamFinder::ReadOtherClasses()
{
    if (module == nullptr || module->factory == nullptr) {
        return;
    }
    for (const SClassTest& entry : otherClasses) {
        ReadOtherClass(entry);
    }
}

// A class that is no instrument cannot cost the instruments their result,
// which stands already; what its code throws ends its own reading only.
void CZOQ3ParamFinder::ReadOtherClass(const SClassTest& entry)
{
    std::string thrown;
    try {
        RunTest(*entry.test, &entry);
        return;
    } catch (const std::exception& exception) {
        thrown = std::string("the class's code threw an exception: ") + exception.what();
    } catch (...) {
        thrown = "the class's code threw an exception";
    }
    ClassFailed(&entry, "exception", thrown);
    try {
        entry.test->teardown();
    } catch (...) {
        // Its plug-in is let go with the module.
    }
}

void CZOQ3ParamFinder::ClassFailed(const SClassTest* entry, const char* step, const std::string& message)
{
    if (listener != nullptr && entry != nullptr) {
        listener->OnClassFailure(entry->index, step, message);
    }
}

void CZOQ3ParamFinder::AddZOQi(CParameterInfoFinder* test)
{
    if (test != nullptr) {
        tests.append(test);
    }
}

void CZOQ3ParamFinder::addErrorMessage(const char16_t*) {}

void CZOQ3ParamFinder::addMessage(const char16_t*) {}

}  // namespace Orvanta

#include "hosting/CZOQ3ParamFinder.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "base/TLinkedListIterator.h"
#include "driver/ResultCode.h"
#include "hosting/PlugProvider.h"
#include "hosting/ZoqModule.h"

namespace Orvanta {

namespace {

constexpr std::string_view kInstrumentCategory = "Audio Module Class";
constexpr std::string_view kInstrumentSubCategory = "Instrument";

// The text of a fixed-size 8-bit field: up to its first zero byte, and never
// past the field's end, whatever the plug-in wrote.
template <size_t N>
std::string_view FieldText(const char (&field)[N])
{
    return std::string_view(field, strnlen(field, N));
}

}  // namespace

CZOQ3ParamFinder::CZOQ3ParamFinder(IParameterSink* sink) : sink(sink)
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
}

int CZOQ3ParamFinder::LoadAndReadZOQ3(const std::string& pluginPath)
{
    if (sink == nullptr || pluginPath.empty()) {
        return kResultBadArguments;
    }
    auto module = std::make_unique<ZoqModule>(pluginPath.c_str());
    if (module->bundle == nullptr || module->factory == nullptr) {
        return kResultNoInstance;
    }
    CollectTests(module->factory);
    if (tests.total() == 0) {
        return kResultNotInstrument;
    }
    RunTests();
    // Every test has given its plug-in back; now the module may go.
    module.reset();
    return kResultSuccess;
}

// One test per instrument class, in class order. The class count is asked
// again before every index, as a factory may change its mind.
void CZOQ3ParamFinder::CollectTests(IPluginFactory2* factory)
{
    std::string className;
    for (int32_t index = 0; index < factory->numberOfClasses(); ++index) {
        PClassInfo2 info;
        std::memset(&info, 0, sizeof info);
        factory->extendedClassInfoAt(index, &info);
        if (!IsInstrumentClass(info)) {
            continue;
        }
        auto* provider = new PlugProvider(factory, info, false);
        className = FieldText(info.className);
        AddZOQi(new CParameterInfoFinder(provider, sink, className));
        // The test holds its own reference now.
        provider->release();
    }
}

bool CZOQ3ParamFinder::IsInstrumentClass(const PClassInfo2& info)
{
    return FieldText(info.category) == kInstrumentCategory &&
           FieldText(info.subCategories).find(kInstrumentSubCategory) != std::string_view::npos;
}

// Each test sets up, reads and gives back its own instance before the next
// one starts.
void CZOQ3ParamFinder::RunTests()
{
    TLinkedListIterator<CParameterInfoFinder*> iterator(tests);
    while (!iterator.done()) {
        CParameterInfoFinder* test = iterator.next();
        if (test != nullptr && test->setup()) {
            test->run(this);
            test->teardown();
        }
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

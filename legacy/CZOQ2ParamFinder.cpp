#include "legacy/CZOQ2ParamFinder.h"

#include <cstring>

#include "driver/ParameterIds.h"
#include "driver/ResultCode.h"
#include "legacy/HostCallback.h"

CZOQ2ParamFinder::CZOQ2ParamFinder(SZOQiInfoList* instruments, ILegacyProbeListener* listener)
    : instruments(instruments), listener(listener)
{}

CZOQ2ParamFinder::~CZOQ2ParamFinder() = default;

int CZOQ2ParamFinder::LoadAndReadZOQ2(const std::string& path)
{
    const int code = ReadInstrument(path);
    Close();
    return code;
}

int CZOQ2ParamFinder::ReadInstrument(const std::string& path)
{
    if (instruments == nullptr || path.empty()) {
        return kResultBadArguments;
    }
    // Lives until Close, which unloads and releases the bundle.
    loader = std::make_unique<CPluginLoader>();
    Step("load");
    std::string error;
    if (!loader->LoadZOQLibrary(path, &error)) {
        return Fail(kResultCannotLoad, "load", error);
    }
    const char* entryName = nullptr;
    auto entry = reinterpret_cast<AEffectEntryProc>(loader->GetMainEntry(&entryName));
    if (entry == nullptr) {
        return Fail(kResultNoEntry, "entry", "the executable exports neither ZOQPluginMain nor main_macho");
    }
    Step("instance");
    AEffect* made = entry(HostCallback);
    // A record without a dispatch function cannot take a single request,
    // not even the close; it is no usable instance.
    if (made == nullptr || made->dispatchFunction == nullptr) {
        return Fail(kResultNoInstance, "instance",
                    std::string(entryName) + (made == nullptr ? " returned no instance"
                                                              : " returned an instance without a dispatch function"));
    }
    effect = made;
    Step("open");
    Send(effect, kZoq2OpcodeOpen, 0, nullptr);
    Step("category");
    const int32_t category = Send(effect, kZoq2OpcodeGetCategory, 0, nullptr);
    if (listener != nullptr) {
        listener->OnCategory(category, loader->GetZOQiName());
    }
    if (category != kZoq2CategorySynthesizer) {
        return Fail(kResultNotInstrument, "category",
                    "not an instrument: the category answer is " + std::to_string(category) +
                        ", where a synthesizer answers " + std::to_string(kZoq2CategorySynthesizer));
    }
    SZOQiInfo instrument = ReadParameters();
    instrument.name = loader->GetZOQiName();
    instruments->push_back(std::move(instrument));
    Step("close");
    Send(effect, kZoq2OpcodeClose, 0, nullptr);
    effect = nullptr;
    return kResultSuccess;
}

void CZOQ2ParamFinder::ReadEffectParameters()
{
    if (effect != nullptr) {
        ReadParameters();
    }
}

void CZOQ2ParamFinder::Close()
{
    if (effect != nullptr) {
        Step("close");
        Send(effect, kZoq2OpcodeClose, 0, nullptr);
        effect = nullptr;
    }
    loader.reset();
}

SZOQiInfo CZOQ2ParamFinder::ReadParameters()
{
    if (listener != nullptr) {
        listener->OnReading();
    }
    SZOQiInfo instrument;
    SZOQiParameterInfo parameter;
    parameter.id = kBypassParameterId;
    parameter.name = kBypassParameterName;
    instrument.parameters.push_back(parameter);
    ReadAutomatableParameters(effect, &instrument, &parameter);
    if (listener != nullptr) {
        listener->OnParameters(instrument);
    }
    return instrument;
}

int32_t CZOQ2ParamFinder::Send(AEffect* effect, int32_t opcode, int32_t index, void* ptr)
{
    return static_cast<int32_t>(effect->dispatchFunction(effect, opcode, index, 0, ptr, 0.0f));
}

void CZOQ2ParamFinder::ReadAutomatableParameters(AEffect* effect, SZOQiInfo* instrument, SZOQiParameterInfo* parameter)
{
    char nameBuffer[kZoq2NameBufferSize];
    // The plug-in may change its count during any request, so it is read
    // anew for every index.
    for (int32_t index = 0; index < effect->parameterCount; ++index) {
        if (Send(effect, kZoq2OpcodeCanBeAutomated, index, nullptr) == 0) {
            continue;
        }
        std::memset(nameBuffer, 0, sizeof nameBuffer);
        Send(effect, kZoq2OpcodeGetParameterName, index, nameBuffer);
        // The identifier is formed without wrapping: an index too large for
        // a listed identifier is dropped, never turned into a negative one.
        const int64_t id = int64_t{index} + kParameterIdOffset;
        parameter->id = static_cast<int32_t>(id);
        // A name that fills the whole buffer has no terminator and is taken
        // as all of its bytes.
        parameter->name.assign(nameBuffer, strnlen(nameBuffer, sizeof nameBuffer));
        if (id <= kMaxParameterId) {
            instrument->parameters.push_back(*parameter);
        }
    }
}

int CZOQ2ParamFinder::Fail(int code, const char* step, const std::string& message)
{
    if (listener != nullptr) {
        listener->OnFailure(step, message);
    }
    return code;
}

void CZOQ2ParamFinder::Step(const char* step)
{
    if (listener != nullptr) {
        listener->OnStep(step);
    }
}

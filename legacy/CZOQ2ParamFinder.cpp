#include "legacy/CZOQ2ParamFinder.h"

#include <cstring>

#include "driver/ParameterIds.h"
#include "driver/ResultCode.h"
#include "legacy/CPluginLoader.h"
#include "legacy/HostCallback.h"

CZOQ2ParamFinder::CZOQ2ParamFinder(SZOQiInfoList* instruments) : instruments(instruments) {}

int CZOQ2ParamFinder::LoadAndReadZOQ2(const std::string& path)
{
    if (instruments == nullptr || path.empty()) {
        return kResultBadArguments;
    }
    // Ends on every way out, unloading and releasing the bundle.
    CPluginLoader loader;
    if (!loader.LoadZOQLibrary(path)) {
        return kResultCannotLoad;
    }
    auto entry = reinterpret_cast<AEffectEntryProc>(loader.GetMainEntry());
    if (entry == nullptr) {
        return kResultNoEntry;
    }
    AEffect* effect = entry(HostCallback);
    // A record without a dispatch function cannot take a single request,
    // not even the close; it is no usable instance.
    if (effect == nullptr || effect->dispatchFunction == nullptr) {
        return kResultNoInstance;
    }
    Send(effect, kZoq2OpcodeOpen, 0, nullptr);
    if (Send(effect, kZoq2OpcodeGetCategory, 0, nullptr) != kZoq2CategorySynthesizer) {
        Send(effect, kZoq2OpcodeClose, 0, nullptr);
        return kResultNotInstrument;
    }
    SZOQiInfo instrument;
    SZOQiParameterInfo parameter;
    parameter.id = kBypassParameterId;
    parameter.name = kBypassParameterName;
    instrument.parameters.push_back(parameter);
    ReadAutomatableParameters(effect, &instrument, &parameter);
    instrument.name = loader.GetZOQiName();
    instruments->push_back(std::move(instrument));
    Send(effect, kZoq2OpcodeClose, 0, nullptr);
    return kResultSuccess;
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

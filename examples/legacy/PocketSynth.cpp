// Pocket Synth: a small legacy instrument that shows the whole boundary a
// probe (or host) uses. It makes no sound; it has a handful of parameters,
// five of which a host may automate, and answers every request a probe sends.
//
// The plug-in's side of the boundary, in the order a probe uses it:
//   1. The host loads the executable and calls the exported entry with its
//      callback. The entry creates one instance record and returns it.
//   2. Every further request arrives through the record's dispatch function:
//      open, the category query, for each parameter "can it be automated?"
//      and its name, and finally close, which ends the instance.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "legacy/AEffect.h"

namespace {

struct Parameter {
    const char* name;
    bool automatable;
    float value;  // normalised 0..1
};

// One instance. The record comes first, so the AEffect pointer the host
// passes back is the instance's own address.
struct PocketSynth {
    AEffect effect;
    AEffectHostCallbackProc host;
    intptr_t hostVersion;
    Parameter parameters[6];
};
static_assert(offsetof(PocketSynth, effect) == 0, "the record starts the instance");

constexpr Parameter kParameters[] = {
    {"Cutoff", true, 0.7f},
    {"Resonance", true, 0.2f},
    {"Attack", true, 0.05f},
    {"Release", true, 0.4f},
    {"Volume", true, 0.8f},
    // Chosen once when a sound is set up; changing it while notes play would
    // cut them off, so hosts may not automate it.
    {"Polyphony", false, 1.0f},
};
constexpr int32_t kParameterCount = sizeof kParameters / sizeof kParameters[0];

PocketSynth* InstanceOf(AEffect* effect)
{
    return reinterpret_cast<PocketSynth*>(effect);
}

bool IsParameter(int32_t index)
{
    return index >= 0 && index < kParameterCount;
}

// Writes the name as zero-terminated text, never past the host's buffer.
void CopyName(const char* name, void* buffer)
{
    std::snprintf(static_cast<char*>(buffer), kZoq2NameBufferSize, "%s", name);
}

intptr_t Dispatch(AEffect* effect, int32_t opcode, int32_t index, intptr_t, void* ptr, float)
{
    PocketSynth* synth = InstanceOf(effect);
    switch (opcode) {
    case kZoq2OpcodeOpen:
        return 0;
    case kZoq2OpcodeClose:
        delete synth;  // the record ends here; the host no longer touches it
        return 0;
    case kZoq2OpcodeGetCategory:
        return kZoq2CategorySynthesizer;
    case kZoq2OpcodeCanBeAutomated:
        return IsParameter(index) && synth->parameters[index].automatable ? 1 : 0;
    case kZoq2OpcodeGetParameterName:
        if (IsParameter(index) && ptr != nullptr) {
            CopyName(synth->parameters[index].name, ptr);
        }
        return 0;
    default:
        return 0;  // requests this plug-in does not know are answered with 0
    }
}

AEffect* CreateInstance(AEffectHostCallbackProc host)
{
    auto* synth = new (std::nothrow) PocketSynth{};
    if (synth == nullptr) {
        return nullptr;  // a host treats a null record as "no instance"
    }
    synth->host = host;
    // A plug-in may ask its host things from the entry on, before it has a
    // record to pass.
    synth->hostVersion = host != nullptr ? host(nullptr, kZoq2HostOpcodeVersion, 0, 0, nullptr, 0.0f) : 0;
    std::memcpy(synth->parameters, kParameters, sizeof kParameters);
    synth->effect.dispatchFunction = Dispatch;
    synth->effect.parameterCount = kParameterCount;
    return &synth->effect;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* ZOQPluginMain(AEffectHostCallbackProc host)
{
    return CreateInstance(host);
}

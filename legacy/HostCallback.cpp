#include "legacy/HostCallback.h"

#include <type_traits>

extern "C" intptr_t HostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == kZoq2HostOpcodeVersion ? kZoq2HostVersion : 0;
}

static_assert(std::is_same_v<decltype(&HostCallback), AEffectHostCallbackProc>,
              "HostCallback has the form plug-ins call");

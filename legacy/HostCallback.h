// The host function that every legacy plug-in receives at its entry.
#pragma once

#include "legacy/AEffect.h"

extern "C" {

// Answers kZoq2HostVersion to kZoq2HostOpcodeVersion and 0 to every other
// opcode. Reads no argument but `opcode` and keeps no state, so a plug-in
// may call it from any thread, before it has a record (null `effect`), and
// with any other arguments.
intptr_t HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

}  // extern "C"

// Atomic arithmetic on 32-bit counts.
#pragma once

#include <cstdint>

extern "C" {

// Adds `amount` to `*value` atomically, with a full memory barrier before
// and after, and returns the new value. Callable from any thread.
int32_t OSAtomicAdd32Barrier(int32_t amount, volatile int32_t* value);

}  // extern "C"

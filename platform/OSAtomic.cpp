/*
 * Provides one sequentially consistent atomic addition through a compiler builtin.
 */
#include "OSAtomic.h"

extern "C" int32_t OSAtomicAdd32Barrier(int32_t amount, volatile int32_t* value)
{
    return __atomic_add_fetch(value, amount, __ATOMIC_SEQ_CST);
}

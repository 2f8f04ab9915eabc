/*
 * Counts references through the system's barrier atomic add, which returns the new value.
 */
#include "hosting/FUnknown.h"

#include "platform/OSAtomic.h"

namespace Orvanta {

FUnknown* gStandardPluginContext = nullptr;

int32_t FUnknown::atomicAdd(int32_t& count, int32_t amount)
{
    return OSAtomicAdd32Barrier(amount, &count);
}

}  // namespace Orvanta

// The root of the component object model shared by the probe and component
// plug-in modules.
//
// An interface is a C++ class of pure virtual operations declared in slot
// order and without a virtual destructor, so that its table holds exactly its
// operations, the inherited ones first (Itanium C++ ABI: slot N is the Nth
// declared operation). Every interface begins with the three slots below.
// Probe and plug-in share one process and one thread of calls; every number
// crosses in native byte order, identifiers as 16 bytes in fixed order.
#pragma once

#include <cstdint>

#include "base/FUID.h"

namespace Orvanta {

// Identifiers cross as TUID (base/FUID.h): 16 bytes, passed by pointer to the
// first byte.

// Result of every interface operation but addRef and release: 0 is success.
typedef int32_t ZoqResult;
inline constexpr ZoqResult kResultOk = 0;
// queryInterface: the object does not implement the interface asked for.
inline constexpr ZoqResult kNoInterface = -1;
// Any other failure; the probe never relies on the exact value.
inline constexpr ZoqResult kResultFalse = 1;

class FUnknown {
public:
    // Slot 0. Called by whoever holds the object, on the calling thread.
    // When the object implements the interface named by the 16 bytes at
    // `iid`, stores that interface in *obj with one reference added for the
    // caller and answers kResultOk; otherwise stores null and answers
    // kNoInterface.
    virtual ZoqResult queryInterface(const TUID iid, void** obj) = 0;
    // Slot 1. Adds one reference; answers the new count.
    virtual uint32_t addRef() = 0;
    // Slot 2. Gives up one reference; answers the remaining count, 0 once the
    // object has been destroyed.
    virtual uint32_t release() = 0;

    // Adds `amount` to `count` atomically with a full memory barrier and
    // answers the new count. The probe's own objects change their counts only
    // through this, so plug-in threads may add and release references.
    static int32_t atomicAdd(int32_t& count, int32_t amount);

    static const FUID iid;
};

// The host context handed to every plug-in at initialisation: the module
// scan object while a scan runs. Null until the first scan object is made.
extern FUnknown* gStandardPluginContext;

}  // namespace Orvanta

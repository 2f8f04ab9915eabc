// The FUnknown side of the probe's own interface objects (the plug provider,
// the parameter test and the module scan): each implements FUnknown and
// exactly one interface `I`, and counts its references here. Plug-in threads
// may add and release references, so the count changes only through
// FUnknown::atomicAdd.
#pragma once

#include <cstdint>

#include "hosting/FUnknown.h"
#include "hosting/QueryOwnInterface.h"

namespace Orvanta {

// What the release that takes the count to zero does.
enum class LastRelease {
    Destroys,  // destroys the object: whoever holds a reference owns it
    Keeps,     // nothing: the creator owns and ends the object
};

// Derived from as `class Self : public TOwnInterface<I, Self, kLast>`; Self
// implements I's own operations. The count starts at 1, for the creator.
template <class I, class Self, LastRelease kLast = LastRelease::Destroys>
class TOwnInterface : public I {
public:
    // Answers FUnknown and I, with one reference added (QueryOwnInterface).
    ZoqResult queryInterface(const TUID queried, void** obj) override
    {
        return QueryOwnInterface<I>(this, queried, obj);
    }

    // Adds one reference; answers the new count.
    uint32_t addRef() override { return static_cast<uint32_t>(FUnknown::atomicAdd(refCount, 1)); }

    // Gives up one reference and answers the count that the decrement itself
    // answered: the object is not read again afterwards, since another thread
    // may drop the last reference in between and free it. With Destroys, the
    // release that reaches zero deletes the object as a Self; with Keeps no
    // release ends it, and one past the last answers 0.
    uint32_t release() override
    {
        const int32_t remaining = FUnknown::atomicAdd(refCount, -1);
        if constexpr (kLast == LastRelease::Destroys) {
            if (remaining == 0) {
                delete static_cast<Self*>(this);
            }
            return static_cast<uint32_t>(remaining);
        } else {
            return remaining > 0 ? static_cast<uint32_t>(remaining) : 0;
        }
    }

protected:
    TOwnInterface() = default;
    ~TOwnInterface() = default;

private:
    int32_t refCount = 1;
};

}  // namespace Orvanta

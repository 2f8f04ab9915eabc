// Holds one interface pointer obtained by asking an object for interface I,
// and gives its reference back when it ends.
#pragma once

#include "hosting/FUnknown.h"

namespace Orvanta {

template <class I>
class FUnknownPtr {
public:
    // Asks `object` for I. Holds null when `object` is null or refuses,
    // whatever a refusing object wrote into the out-pointer.
    explicit FUnknownPtr(FUnknown* object)
    {
        if (object == nullptr) {
            return;
        }
        if (object->queryInterface(I::iid.data, reinterpret_cast<void**>(&held)) != kResultOk) {
            held = nullptr;
        }
    }

    ~FUnknownPtr()
    {
        if (held != nullptr) {
            held->release();
        }
    }

    FUnknownPtr(const FUnknownPtr&) = delete;
    FUnknownPtr& operator=(const FUnknownPtr&) = delete;

    I* get() const { return held; }
    I* operator->() const { return held; }
    explicit operator bool() const { return held != nullptr; }

private:
    I* held = nullptr;
};

}  // namespace Orvanta

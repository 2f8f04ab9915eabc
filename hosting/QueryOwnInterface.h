// The query answer of the probe's own interface objects (the plug
// provider, the parameter test and the module scan), each of which
// implements FUnknown and exactly one interface `I`; TOwnInterface gives
// it to them together with the reference count.
#pragma once

#include <cstring>

#include "hosting/FUnknown.h"

namespace Orvanta {

// Answers `queried` for `self`: FUnknown's identifier or I's own one stores
// `self` as an I in *obj with one reference added and answers kResultOk;
// any other identifier stores null and answers kNoInterface.
template <class I>
ZoqResult QueryOwnInterface(I* self, const TUID queried, void** obj)
{
    if (std::memcmp(queried, FUnknown::iid.data, sizeof(TUID)) == 0 ||
        std::memcmp(queried, I::iid.data, sizeof(TUID)) == 0) {
        self->addRef();
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace Orvanta

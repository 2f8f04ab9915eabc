// Where a parameter sink finds the names of the units that enclose a
// parameter (IParameterSink::OnParameter). A path is worked out only when a
// sink asks for it, so a sink that keeps what it makes of each unit's path
// costs the reader one lookup a parameter, not two.
//
// Caller: a parameter sink, during OnParameter, on the probe's one thread.
// Ownership: the reader lends it for the call; the names are views into the
// reader's unit list and live until the next PathOf or the end of the call.
// Failure: none; an identifier no unit carries has an empty path.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace Orvanta {

class IUnitPaths {
public:
    // The names of unit `unitId` and of its enclosing units, outermost
    // first, each as the controller wrote it (up to its first zero unit, at
    // most 128 units); may be empty.
    virtual std::span<const std::u16string_view> PathOf(int32_t unitId) = 0;

protected:
    ~IUnitPaths() = default;
};

}  // namespace Orvanta

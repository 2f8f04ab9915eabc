// One unit, a named group of parameters, of an edit controller. The probe
// owns the record; the plug-in fills it in unitInfoAt. Fixed layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvanta::Zoq {

struct UnitInfo {
    // Written by the plug-in: this unit's identifier.
    int32_t unitId;
    // Written by the plug-in: the enclosing unit, negative for the root,
    // which is never named in a path.
    int32_t parentId;
    // Written by the plug-in: the name, UTF-16 in native byte order, ended by
    // a zero unit unless it fills all 128 units.
    char16_t unitName[128];
    // Written by the plug-in; not read.
    char reserved264[4];
};

static_assert(sizeof(UnitInfo) == 268);
static_assert(offsetof(UnitInfo, unitId) == 0);
static_assert(offsetof(UnitInfo, parentId) == 4);
static_assert(offsetof(UnitInfo, unitName) == 8);
static_assert(offsetof(UnitInfo, reserved264) == 264);

}  // namespace Orvanta::Zoq

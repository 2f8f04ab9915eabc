// One parameter of an edit controller. The probe zeroes the record and owns
// it; the plug-in fills it in parameterInfoAt. Fixed layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvanta::Zoq {

// Bit of ControllerParameterInfo::flags: a host may automate the parameter.
inline constexpr uint32_t kParameterCanAutomate = 1u << 0;

struct ControllerParameterInfo {
    // Written by the plug-in: its own parameter identifier.
    uint32_t parameterId;
    // Written by the plug-in: the title, UTF-16 in native byte order, ended
    // by a zero unit unless it fills all 128 units.
    char16_t title[128];
    // Written by the plug-in; not read.
    char reserved260[524];
    // Written by the plug-in: the unit that holds the parameter.
    int32_t unitId;
    // Written by the plug-in: kParameterCanAutomate and bits the probe
    // ignores.
    uint32_t flags;
};

static_assert(sizeof(ControllerParameterInfo) == 792);
static_assert(offsetof(ControllerParameterInfo, parameterId) == 0);
static_assert(offsetof(ControllerParameterInfo, title) == 4);
static_assert(offsetof(ControllerParameterInfo, reserved260) == 260);
static_assert(offsetof(ControllerParameterInfo, unitId) == 784);
static_assert(offsetof(ControllerParameterInfo, flags) == 788);

}  // namespace Orvanta::Zoq

// One class that a component module's factory offers. The probe zeroes the
// record and owns it; the plug-in fills it in extendedClassInfoAt. Probe and
// plug-in are built apart, so the layout below is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/FUID.h"

namespace Orvanta {

struct PClassInfo2 {
    // Written by the plug-in: the class identifier, handed unchanged to
    // instantiateClass when the component is made.
    TUID classId;
    // Written by the plug-in; not read.
    char reserved16[4];
    // Written by the plug-in: 8-bit text ended by a zero byte or by the end
    // of the field; the probe reads no further than the field's end.
    char category[32];
    // Written by the plug-in: the class name, 8-bit text bounded like
    // `category`.
    char className[64];
    // Written by the plug-in; not read.
    char reserved116[4];
    // Written by the plug-in: "|"-separated sub-categories, 8-bit text
    // bounded like `category`.
    char subCategories[128];
    // Written by the plug-in; not read.
    char reserved248[192];
};

static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, classId) == 0);
static_assert(offsetof(PClassInfo2, category) == 20);
static_assert(offsetof(PClassInfo2, className) == 52);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, reserved248) == 248);

}  // namespace Orvanta

// One instrument: its display name and its parameters in listing order.
// Records hold copies only, never pointers into a plug-in, so they outlive
// the plug-in they were read from.
#pragma once

#include <string>
#include <vector>

#include "driver/SZOQiParameterInfo.h"

struct SZOQiInfo {
    std::string name;
    std::vector<SZOQiParameterInfo> parameters;
};

// The list of instruments of one probe run, owned by the driver; readers
// only append to it.
using SZOQiInfoList = std::vector<SZOQiInfo>;

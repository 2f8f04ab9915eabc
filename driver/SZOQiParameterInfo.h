// One parameter of an instrument, as the info file lists it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SZOQiParameterInfo {
    int32_t id = 0;                      // listed identifier (see ParameterIds.h)
    std::string name;                    // display name
    std::vector<std::string> unitNames;  // enclosing units, outermost first
};

// One parameter of an instrument, as the info file lists it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SZOQiParameterInfo {
    // Set by every producer before appending (see ParameterIds.h); records
    // above kMaxParameterId are never appended.
    int32_t id = 0;
    // The plug-in's display name; the writer cleans it in place.
    std::string name;
    // Enclosing units, outermost first; only the component reader fills it.
    std::vector<std::string> unitNames;
};

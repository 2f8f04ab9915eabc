// One automatable parameter of an instrument, as the info file lists it.
// Filled by the reader that fills its instrument (CZOQ2ParamFinder,
// CParameterInfoFinder) or by FixedRecordOf for the bypass record, and
// appended to SZOQiInfo::parameters.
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

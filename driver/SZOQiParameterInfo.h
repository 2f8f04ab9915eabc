// One automatable parameter of an instrument, as the info file lists it.
// Filled by the legacy reader (CZOQ2ParamFinder), by FixedRecordOf for the
// bypass record, or by CInfoFile reading a file back, and appended to
// SZOQiInfo::parameters.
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
    // Enclosing units, outermost first; empty for legacy and bypass records,
    // filled when a component module's file is read back.
    std::vector<std::string> unitNames;
};

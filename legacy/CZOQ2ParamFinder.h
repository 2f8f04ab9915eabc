// The legacy route's reader: probes one legacy plug-in and appends its
// instrument record.
#pragma once

#include <string>

#include "driver/SZOQiInfo.h"

class CZOQ2ParamFinder {
public:
    explicit CZOQ2ParamFinder(SZOQiInfoList* instruments);

    // Returns 0, 4, 5, 6, 7 or 8 (see driver/ResultCode.h). On 0 exactly one
    // record has been appended; the plug-in has been closed and unloaded
    // before this returns, whatever the result.
    int LoadAndReadZOQ2(const std::string& path);

private:
    SZOQiInfoList* instruments;
};

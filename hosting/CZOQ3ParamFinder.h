// The component route's reader: probes every instrument class of one
// component module and appends one record per class.
#pragma once

#include <string>

#include "driver/SZOQiInfo.h"

namespace Orvanta {

class CZOQ3ParamFinder {
public:
    explicit CZOQ3ParamFinder(SZOQiInfoList* instruments);

    // Returns 0, 4, 7 or 8 (see driver/ResultCode.h).
    int LoadAndReadZOQ3(const std::string& pluginPath);

private:
    SZOQiInfoList* instruments;
};

}  // namespace Orvanta

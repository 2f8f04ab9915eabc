#include "hosting/CZOQ3ParamFinder.h"

#include "driver/ResultCode.h"

namespace Orvanta {

CZOQ3ParamFinder::CZOQ3ParamFinder(SZOQiInfoList* instruments) : instruments(instruments) {}

// Placeholder until the module loader exists: reads nothing.
int CZOQ3ParamFinder::LoadAndReadZOQ3(const std::string& pluginPath)
{
    if (instruments == nullptr || pluginPath.empty()) {
        return kResultBadArguments;
    }
    return kResultNoInstance;
}

}  // namespace Orvanta

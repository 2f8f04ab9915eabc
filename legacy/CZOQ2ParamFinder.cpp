#include "legacy/CZOQ2ParamFinder.h"

#include "driver/ResultCode.h"

CZOQ2ParamFinder::CZOQ2ParamFinder(SZOQiInfoList* instruments) : instruments(instruments) {}

// Placeholder until the legacy loader exists: reads nothing.
int CZOQ2ParamFinder::LoadAndReadZOQ2(const std::string& path)
{
    if (instruments == nullptr || path.empty()) {
        return kResultBadArguments;
    }
    return kResultNoInstance;
}

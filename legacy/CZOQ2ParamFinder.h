// The legacy route's reader: probes one legacy plug-in and appends its
// instrument record to the driver's list.
#pragma once

#include <string>

#include "driver/SZOQiInfo.h"
#include "legacy/AEffect.h"

class CZOQ2ParamFinder {
public:
    // `instruments` is borrowed; the reader only appends to it. May be null,
    // which every probe answers with code 4.
    explicit CZOQ2ParamFinder(SZOQiInfoList* instruments);

    // Probes the plug-in at `path`: loads it, creates its instance, checks
    // that it is a synthesizer and lists the bypass parameter and every
    // automatable parameter. Returns 0, 4, 5, 6, 7 or 8 (driver/ResultCode.h).
    // On 0 exactly one record has been appended, on every other code none.
    // Before it returns the instance has been closed (when one was opened)
    // and the bundle unloaded, so the record holds only copies.
    int LoadAndReadZOQ2(const std::string& path);

private:
    // Sends one request; the answer's low 32 bits, as a signed value.
    static int32_t Send(AEffect* effect, int32_t opcode, int32_t index, void* ptr);

    // Appends a record for every automatable parameter, in index order.
    static void ReadAutomatableParameters(AEffect* effect, SZOQiInfo* instrument, SZOQiParameterInfo* parameter);

    SZOQiInfoList* instruments;
};

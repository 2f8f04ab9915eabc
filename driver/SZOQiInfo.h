// One instrument: its display name and its parameters in listing order.
// Filled by the legacy reader (CZOQ2ParamFinder), by the name rules for a
// fixed-record instrument (FixedRecordOf), and by CInfoFile when it reads a
// file back; the component reader writes its classes straight into the
// info file's text instead (CInfoFileSink). The probe writes the records to
// the info file (CInfoFile::Write); the scanner and the tests read them
// back from it.
// Records hold copies only, never pointers into a plug-in, so they outlive
// the plug-in they were read from.
#pragma once

#include <string>
#include <vector>

#include "driver/SZOQiParameterInfo.h"

struct SZOQiInfo {
    // Set by the producer: the bundle name or file base name (legacy reader),
    // the base name (fixed records), the name line (a file read back).
    std::string name;
    // Appended by the producer before the record itself is appended; the
    // info file lists them in this order.
    std::vector<SZOQiParameterInfo> parameters;
};

// The list of instruments of one probe run, owned by the driver; readers
// only append to it.
using SZOQiInfoList = std::vector<SZOQiInfo>;

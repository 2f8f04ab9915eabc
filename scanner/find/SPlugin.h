// One plug-in found by the scan: where it is and which route probes it.
#pragma once

#include <string>

#include "scanner/find/EPluginKind.h"

struct SPlugin {
    std::string path;  // absolute, as the search found it; a bundle is its folder
    EPluginKind kind = EPluginKind::Legacy;
};

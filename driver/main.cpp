// zoqiinfo PLUGIN_PATH OUTPUT_PATH: probes one plug-in and writes its info
// file. The exit status is the result code (driver/ResultCode.h); apart from
// the usage line for a missing argument, nothing is printed.
// `zoqiinfo --version`, as the only argument, prints the version.
#include <cstdio>
#include <cstring>
#include <string>

#include "ZoqVersion.h"

#include "driver/CZOQiInfoFinder.h"
#include "driver/ResultCode.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zoqiinfo %s\n", kZoqVersion);
        return 0;
    }
    if (argc < 3) {
        std::fputs("usage: zoqiinfo PLUGIN_PATH OUTPUT_PATH\n", stderr);
        return kResultBadArguments;
    }
    const std::string pluginPath = argv[1];
    const std::string outputPath = argv[2];
    CZOQiInfoFinder finder(outputPath);
    return finder.GetZOQiInfo(pluginPath);
}

// zoqiinfo PLUGIN_PATH OUTPUT_PATH: probes one plug-in and writes its info
// file. The exit status is the result code (driver/ResultCode.h). When the
// probe fails (any code but 0 and 2, or 0 without an info file) it prints
// one line on standard error saying why, starting with "zoqiinfo: ";
// otherwise nothing is printed.
// zoqiinfo --describe DESCRIPTION_PATH PLUGIN_PATH OUTPUT_PATH: the same
// probe, the same info file and exit status, and a description of the
// plug-in beside it (format: driver/CDescriptionWriter.h). This form makes
// the process not dumpable first: the scanner hands it its files as its own
// descriptors, which no other process of the user may then open through
// /proc, nor trace it.
// `zoqiinfo --version`, as the only argument, prints the version.
#include <sys/prctl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ZoqVersion.h"

#include "driver/CDescriptionWriter.h"
#include "driver/CProbeListener.h"
#include "driver/CZOQiInfoFinder.h"
#include "driver/ResultCode.h"

namespace {

void Say(const std::string& message)
{
    std::fprintf(stderr, "zoqiinfo: %s\n", CProbeListener::OneLine(message).c_str());
}

int Finish(const CZOQiInfoFinder& finder, int code)
{
    if (!finder.FailureReason().empty()) {
        Say(finder.FailureReason());
    }
    return code;
}

// The first argument "--describe" always chooses this form: a plug-in path
// must be absolute, so it never named one.
int Describe(int argc, char** argv)
{
    prctl(PR_SET_DUMPABLE, 0);
    if (argc < 5) {
        std::fputs("usage: zoqiinfo --describe DESCRIPTION_PATH PLUGIN_PATH OUTPUT_PATH\n", stderr);
        return kResultBadArguments;
    }
    const std::string descriptionPath = argv[2];
    const std::string pluginPath = argv[3];
    const std::string outputPath = argv[4];
    if (descriptionPath.empty()) {
        Say("the description path is empty");
        return kResultBadArguments;
    }
    if (descriptionPath == outputPath) {
        Say("the description and the info file must be two files");
        return kResultBadArguments;
    }
    // Opened before the plug-in is loaded, so nothing the plug-in does can
    // change where the description goes.
    CDescriptionWriter description;
    std::string error;
    if (!description.Open(descriptionPath, &error)) {
        Say("the description " + descriptionPath + " cannot be written: " + error);
        return kResultBadArguments;
    }
    CZOQiInfoFinder finder(outputPath);
    const int code = finder.DescribeZOQi(pluginPath, description);
    if (!description.Error().empty()) {
        Say("the description " + descriptionPath + " could not be written whole: " + description.Error());
    }
    return Finish(finder, code);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zoqiinfo %s\n", kZoqVersion);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--describe") == 0) {
        return Describe(argc, argv);
    }
    if (argc < 3) {
        std::fputs("usage: zoqiinfo PLUGIN_PATH OUTPUT_PATH\n", stderr);
        return kResultBadArguments;
    }
    const std::string pluginPath = argv[1];
    const std::string outputPath = argv[2];
    CZOQiInfoFinder finder(outputPath);
    return Finish(finder, finder.GetZOQiInfo(pluginPath));
}

// zoqiinit: the init of the probes the scanner does not start itself, and
// the holder of a scan's namespaces. Run only by the scanner (CProbeLauncher), with the
// command line SInitRequest describes; see CProbeInit.
#include <cerrno>
#include <cstdio>
#include <string>

#include "scanner/contain/CProbeInit.h"

int main(int argc, char** argv)
{
    SInitRequest request;
    std::string error;
    if (!SInitRequest::FromArguments(argc, argv, &request, &error)) {
        std::fprintf(stderr, "zoqiinit: %s\n", error.c_str());
        CProbeInit::Report(SInitReport{SInitReport::EStep::Exec, EINVAL});
        return 125;
    }
    CProbeInit(request).Run();
}

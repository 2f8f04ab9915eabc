// What a finished scan document says about the scan itself (everything but
// its plug-ins), as the HTML report shows it. Fields the document leaves out
// stay empty.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scanner/find/SExclusion.h"
#include "scanner/find/SSkippedFolder.h"

struct SReportScan {
    std::optional<long long> formatVersion;
    std::string scannerVersion;
    std::string probe;
    std::vector<std::string> folders;
    std::vector<SSkippedFolder> skippedFolders;
    std::vector<SExclusion> excluded;
    // containment: empty strings when the document has none
    std::string processes;
    std::string network;
    std::string files;
    std::optional<long long> landlock;
    std::string memory;  // empty also for no memory limit
    std::string syscalls;
};

// A folder that a search could not enter or list, so that nothing below it
// was seen: the scan warns of it and lists it in its document, and the
// report shows it as the document lists it.
#pragma once

#include <string>

struct SSkippedFolder {
    std::string path;    // as the search reached it (through the links on its way)
    std::string reason;  // the system's text for the failure, e.g. "Permission denied"
};

// Reads a finished scan document (the JSON that zoqiscan writes) as a stream
// of parse events, never as one tree in memory: a document may hold millions
// of parameters. At any time the reader holds one plug-in's entry, cut to a
// given number of parameters per instrument and per class.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "scanner/document/SReportPlugin.h"
#include "scanner/document/SReportScan.h"

class CScanDocumentReader {
public:
    using PluginHandler = std::function<void(const SReportPlugin& plugin)>;

    // Each instrument and each class handed over keeps its first
    // `parametersKept` parameters; the rest are only counted.
    explicit CScanDocumentReader(size_t parametersKept);

    // Reads `document` on the caller's thread: calls `onPlugin` for each
    // plug-in as soon as its entry ends, in the document's order, and fills
    // `scan` with the rest of the document. Fields it does not know are
    // passed over. False, with `error` set, when the file cannot be read, is
    // not JSON, or is not a scan document (no "plugins" array, an entry
    // without its path or status, a field of the wrong type); the plug-ins
    // before the fault have been handed over by then. An exception thrown by
    // `onPlugin` ends the reading and reaches the caller.
    bool Read(const std::filesystem::path& document, const PluginHandler& onPlugin, SReportScan* scan,
              std::string* error) const;

private:
    size_t parametersKept;
};

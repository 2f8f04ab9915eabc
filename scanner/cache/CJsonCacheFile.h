// The scan cache's first file form, JSON, written by scanners up to 0.1:
//   {"version": 1, "plugins": [{"size": N, "mtimeNs": T, "result": {...}}]}
// where "result" is a probe result as CProbeResultJson writes it.
// CCacheDatabase takes such a file over once.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "scanner/document/SProbeResult.h"
#include "scanner/find/SFileFingerprint.h"

class CJsonCacheFile {
public:
    struct SEntry {
        SFileFingerprint fingerprint;
        SProbeResult result;
    };
    using Entries = std::map<std::string, SEntry>;  // by the plug-in's path

    // Reads the file at `file` into `entries` (a later entry for the same
    // path replaces an earlier one). Any thread. False, with `error` naming
    // the file and the fault, when it cannot be read or is not such a file;
    // `entries` is then unchanged.
    static bool Read(const std::filesystem::path& file, Entries* entries, std::string* error);
};

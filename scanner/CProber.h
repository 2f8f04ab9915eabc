// Probes one plug-in: runs the probe on it in a child process with a fresh
// output file, and turns how the child ended, and what it wrote, into a
// result. Used by several scan threads at once; holds no state that changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "scanner/SPlugin.h"
#include "scanner/SProbeResult.h"

class CProbeLauncher;

class CProber {
public:
    // The largest info file a scan reads; a larger one is reported as
    // unreadable-info rather than read into memory.
    static constexpr uintmax_t kMaxInfoFileBytes = uintmax_t{256} << 20;

    // `probe` is the probe program; `workFolder` an existing private folder
    // for the probes' scratch folders; `limit` the time one probe may take;
    // `launcher` (prepared, outliving this object) starts every probe.
    CProber(std::filesystem::path probe, std::filesystem::path workFolder, std::chrono::milliseconds limit,
            const CProbeLauncher& launcher);

    // Probes `plugin`; `slot` names its scratch folder, which holds its info
    // file, and must differ between probes that run at the same time. The
    // folder is removed afterwards.
    // Throws std::bad_alloc when memory runs out while the info file is
    // read; the child has ended by then.
    SProbeResult Probe(const SPlugin& plugin, unsigned long slot) const;

private:
    void ReadInfoFile(const std::filesystem::path& file, SProbeResult* result) const;

    std::filesystem::path probe;
    std::filesystem::path workFolder;
    std::chrono::milliseconds limit;
    const CProbeLauncher& launcher;
};

// Remembers what earlier scans found, so that a plug-in that has not changed
// is not probed again, whatever its status was: one that hangs costs its time
// limit once, not at every start. A plug-in counts as unchanged while its path,
// its size and its modification time are; for a bundle folder, the sum of the
// sizes of the files in it and the latest modification time of anything in it.
//
// The file is JSON:
//   {"version": 1, "plugins": [{"size": N, "mtimeNs": T, "result": {...}}]}
// where "result" is a probe result as CProbeResultJson writes it.
//
// Not thread-safe; the scan guards it with its own lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "scanner/SProbeResult.h"

class CScanCache {
public:
    struct SFingerprint {
        uintmax_t size = 0;
        int64_t modified = 0;  // nanoseconds on the file clock
        bool operator==(const SFingerprint&) const = default;
    };

    // The fingerprint of the file or bundle folder at `path`; false when it
    // cannot be read, and such a plug-in is never served from the cache.
    static bool Fingerprint(const std::filesystem::path& path, SFingerprint* fingerprint);

    // Reads the cache file. A missing file gives an empty cache and true; an
    // unreadable or malformed one gives an empty cache, false and `error`.
    // Entries of plug-ins that no longer exist are dropped.
    bool Load(const std::filesystem::path& file, std::string* error);

    // The earlier result for `path`, or null when there is none or the
    // plug-in has changed since.
    const SProbeResult* Find(const std::string& path, const SFingerprint& fingerprint) const;

    void Store(const SProbeResult& result, const SFingerprint& fingerprint);

    // Writes the whole cache atomically.
    bool Save(const std::filesystem::path& file, std::string* error) const;

private:
    struct SEntry {
        SFingerprint fingerprint;
        SProbeResult result;
    };
    std::map<std::string, SEntry> entries;
};

// Remembers what earlier scans found, so that a plug-in that has not changed
// is not probed again, whatever its status was: one that hangs costs its time
// limit once, not at every start. A plug-in counts as unchanged while its path
// and its fingerprint (SFileFingerprint) are.
//
// The file is the JSON form of CJsonCacheFile.
//
// Not thread-safe; the scan guards it with its own lock.
#pragma once

#include <filesystem>
#include <string>

#include "scanner/CJsonCacheFile.h"
#include "scanner/SFileFingerprint.h"
#include "scanner/SProbeResult.h"

class CScanCache {
public:
    using SFingerprint = SFileFingerprint;

    // See SFileFingerprint::Take.
    static bool Fingerprint(const std::filesystem::path& path, SFingerprint* fingerprint)
    {
        return SFileFingerprint::Take(path, fingerprint);
    }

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
    CJsonCacheFile::Entries entries;
};

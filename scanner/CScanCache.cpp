/*
 * Keeps probe results by path, each with the fingerprint it was stored under, and moves the whole
 * set from and to disk through CJsonCacheFile.
 */
#include "scanner/CScanCache.h"

namespace fs = std::filesystem;

bool CScanCache::Load(const fs::path& file, std::string* error)
{
    entries.clear();
    std::error_code failure;
    if (!fs::exists(file, failure)) {
        return true;
    }
    CJsonCacheFile::Entries read;
    if (!CJsonCacheFile::Read(file, &read, error)) {
        return false;
    }
    for (auto& [path, entry] : read) {
        // symlink_status does not follow links, so an entry whose path is a dangling link is kept.
        if (fs::exists(fs::symlink_status(path, failure))) {
            entries[path] = std::move(entry);
        }
    }
    return true;
}

const SProbeResult* CScanCache::Find(const std::string& path, const SFingerprint& fingerprint) const
{
    auto found = entries.find(path);
    if (found == entries.end() || !(found->second.fingerprint == fingerprint)) {
        return nullptr;
    }
    // Points into entries: Load, or Store for the same path, ends or overwrites what it leads to.
    return &found->second.result;
}

void CScanCache::Store(const SProbeResult& result, const SFingerprint& fingerprint)
{
    CJsonCacheFile::SEntry entry{fingerprint, result};
    entry.result.cached = false;
    entries[result.path] = std::move(entry);
}

bool CScanCache::Save(const fs::path& file, std::string* error) const
{
    return CJsonCacheFile::Write(file, entries, error);
}

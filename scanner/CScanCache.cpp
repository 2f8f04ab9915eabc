#include "scanner/CScanCache.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "scanner/CAtomicFile.h"
#include "scanner/CProbeResultJson.h"

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

constexpr int kCacheVersion = 1;

int64_t Nanoseconds(fs::file_time_type time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

bool CScanCache::Fingerprint(const fs::path& path, SFingerprint* fingerprint)
{
    std::error_code failure;
    SFingerprint print;
    print.modified = Nanoseconds(fs::last_write_time(path, failure));
    if (failure) {
        return false;
    }
    if (!fs::is_directory(path, failure)) {
        print.size = fs::file_size(path, failure);
        if (failure) {
            return false;
        }
        *fingerprint = print;
        return true;
    }
    for (fs::recursive_directory_iterator it(path, failure), end; !failure && it != end; it.increment(failure)) {
        std::error_code itemFailure;
        print.modified = std::max(print.modified, Nanoseconds(it->last_write_time(itemFailure)));
        if (it->is_regular_file(itemFailure)) {
            print.size += it->file_size(itemFailure);
        }
    }
    if (failure) {
        return false;
    }
    *fingerprint = print;
    return true;
}

bool CScanCache::Load(const fs::path& file, std::string* error)
{
    entries.clear();
    std::error_code failure;
    if (!fs::exists(file, failure)) {
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    json document = json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        *error = file.string() + " is not a JSON document";
        return false;
    }
    // value() would throw for a "version" that is not a number.
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer() || *version != kCacheVersion ||
        !document.contains("plugins") || !document["plugins"].is_array()) {
        *error = file.string() + " is not a scan cache of this version";
        return false;
    }
    std::map<std::string, SEntry> read;
    for (const auto& item : document["plugins"]) {
        SEntry entry;
        std::string why;
        if (!item.is_object() || !item.contains("result") ||
            !CProbeResultJson::FromJson(item["result"], &entry.result, &why)) {
            *error = file.string() + " holds a malformed entry" + (why.empty() ? "" : ": " + why);
            return false;
        }
        if (!item.contains("size") || !item["size"].is_number_unsigned() || !item.contains("mtimeNs") ||
            !item["mtimeNs"].is_number_integer()) {
            *error = file.string() + " holds an entry without size or modification time";
            return false;
        }
        entry.fingerprint.size = item["size"].get<uintmax_t>();
        entry.fingerprint.modified = item["mtimeNs"].get<int64_t>();
        if (fs::exists(fs::symlink_status(entry.result.path, failure))) {
            read[entry.result.path] = std::move(entry);
        }
    }
    entries = std::move(read);
    return true;
}

const SProbeResult* CScanCache::Find(const std::string& path, const SFingerprint& fingerprint) const
{
    auto found = entries.find(path);
    if (found == entries.end() || !(found->second.fingerprint == fingerprint)) {
        return nullptr;
    }
    return &found->second.result;
}

void CScanCache::Store(const SProbeResult& result, const SFingerprint& fingerprint)
{
    SEntry entry{fingerprint, result};
    entry.result.cached = false;
    entries[result.path] = std::move(entry);
}

bool CScanCache::Save(const fs::path& file, std::string* error) const
{
    json plugins = json::array();
    for (const auto& [path, entry] : entries) {
        plugins.push_back({{"size", entry.fingerprint.size},
                           {"mtimeNs", entry.fingerprint.modified},
                           {"result", CProbeResultJson::ToJson(entry.result)}});
    }
    json document = {{"version", kCacheVersion}, {"plugins", std::move(plugins)}};
    return CAtomicFile::Write(file, document.dump(1, ' ', false, json::error_handler_t::replace) + "\n", error);
}

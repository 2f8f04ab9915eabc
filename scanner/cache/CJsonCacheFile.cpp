#include "scanner/cache/CJsonCacheFile.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "scanner/document/CProbeResultJson.h"

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

constexpr int kCacheVersion = 1;

// The file nests six deep; writing an entry's result out again for its
// reader recurses on the nesting, so a deeper file is no such cache.
constexpr int kMaxNesting = 64;

bool ReadEntry(const json& item, CJsonCacheFile::SEntry* entry, std::string* why)
{
    if (!item.is_object() || !item.contains("result") ||
        !CProbeResultJson::Read(item.at("result").dump(), &entry->result, why)) {
        *why = "a malformed entry" + (why->empty() ? "" : ": " + *why);
        return false;
    }
    if (!item.contains("size") || !item["size"].is_number_unsigned() || !item.contains("mtimeNs") ||
        !item["mtimeNs"].is_number_integer()) {
        *why = "an entry without size or modification time";
        return false;
    }
    entry->fingerprint.size = item["size"].get<uintmax_t>();
    entry->fingerprint.modified = item["mtimeNs"].get<int64_t>();
    return true;
}

}  // namespace

bool CJsonCacheFile::Read(const fs::path& file, Entries* entries, std::string* error)
{
    std::ifstream in(file, std::ios::binary);
    // Past the bound nothing more is kept, so a deep file costs no memory.
    bool tooDeep = false;
    const json::parser_callback_t bounded = [&tooDeep](int depth, json::parse_event_t, json&) {
        tooDeep = tooDeep || depth > kMaxNesting;
        return !tooDeep;
    };
    json document = json::parse(in, bounded, false);
    if (tooDeep) {
        *error = file.string() + " is nested deeper than " + std::to_string(kMaxNesting) + " levels";
        return false;
    }
    if (!in.is_open() || document.is_discarded() || !document.is_object()) {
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
    Entries read;
    for (const auto& item : document["plugins"]) {
        SEntry entry;
        std::string why;
        if (!ReadEntry(item, &entry, &why)) {
            *error = file.string() + " holds " + why;
            return false;
        }
        read[entry.result.path] = std::move(entry);
    }
    *entries = std::move(read);
    return true;
}

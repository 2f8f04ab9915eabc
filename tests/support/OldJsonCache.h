// The scan cache's old JSON form, as scanners up to 0.1 wrote it, made for
// the tests and the fuzzing of its take-over (no scanner writes it any
// more): each entry's "result" is the plug-in's entry as the scan document
// writes it, by the document's own writer, which is the layout those
// scanners kept there. Header only, so that the fuzz targets, which are
// built without the test suite, share it.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "scanner/cache/CJsonCacheFile.h"
#include "scanner/document/CScanDocument.h"
#include "scanner/document/CScanTally.h"

namespace cachetest {

// Writes `entries` to `file` in the old form. False, with `error` set, when
// it cannot be written; a scan document is made beside `file` on the way
// and removed.
inline bool WriteOldJsonCache(const std::filesystem::path& file, const CJsonCacheFile::Entries& entries,
                              std::string* error)
{
    const std::filesystem::path scan = file.string() + ".scan.json";
    CScanDocument document;
    if (!document.Open(scan.string(), error)) {
        return false;
    }
    document.Begin({}, entries.size());
    size_t index = 0;
    for (const auto& [path, entry] : entries) {
        document.Add(index++, entry.result);
    }
    if (!document.Finish(CScanTally(0, CScanTally::ESlowest::ProbedNow), error)) {
        return false;
    }
    std::ostringstream text;
    text << std::ifstream(scan, std::ios::binary).rdbuf();
    std::filesystem::remove(scan);
    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(text.str());

    nlohmann::ordered_json plugins = nlohmann::ordered_json::array();
    index = 0;
    for (const auto& [path, entry] : entries) {
        plugins.push_back({{"size", entry.fingerprint.size},
                           {"mtimeNs", entry.fingerprint.modified},
                           {"result", written.at("plugins").at(index++)}});
    }
    const nlohmann::ordered_json cache = {{"version", 1}, {"plugins", std::move(plugins)}};
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << cache.dump(1) << "\n";
    out.close();
    if (!out) {
        *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace cachetest

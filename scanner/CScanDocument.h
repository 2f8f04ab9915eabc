// The scan's JSON document, written as a stream while the scan runs:
//
//   {"formatVersion": 2, "scannerVersion": "0.2.0", "probe": "...",
//    "folders": [...], "containment": {...}, "plugins": [entry, ...],
//    "summary": {...}}
//
// with one entry per plug-in as CProbeResultJson writes it, sorted by path.
// Each entry is serialized as soon as its result is known and the result is
// dropped; the text waits only until every entry before it is written.
// Entries taken from the cache are fetched when their turn comes. The text
// goes to a temporary file, which takes its place (renamed over the output
// file, or copied to standard output) only once the document is whole, so no
// reader ever sees half of it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scanner/CAtomicFile.h"
#include "scanner/CJsonWriter.h"
#include "scanner/SContainment.h"
#include "scanner/SProbeResult.h"

class CScanSummary;

class CScanDocument {
public:
    // The version of the document's layout; raised whenever a reader would
    // have to tell the layouts apart.
    static constexpr int kFormatVersion = 2;

    // What the document says before its entries.
    struct SHeader {
        std::string probe;                 // the probe program's path
        std::vector<std::string> folders;  // the folders searched
        SContainment containment;          // what held the probes
    };

    // The cached result of entry `index`. Called with the document's lock
    // held, from whichever thread writes that entry; must not throw.
    using CachedResult = std::function<SProbeResult(size_t index)>;

    // Creates the temporary file: beside `output`, or for standard output
    // when `output` is empty. Called first, by the scan's own thread, before
    // any probe, so that an output that cannot be written stops the scan at
    // once. False, with `error` set, when the file cannot be made.
    bool Open(const std::string& output, std::string* error);

    // The temporary file's path while it is open; empty for standard output,
    // whose temporary file has no name.
    const std::filesystem::path& TemporaryPath() const { return file.TemporaryPath(); }

    // Writes `header` and opens the list of entries, of which there are
    // `fromCache.size()`. Entry i comes from `cachedResult` when
    // `fromCache[i]`, from Add otherwise. Called once, by the scan's own
    // thread, after Open and before Add; writes the entries whose turn has
    // come.
    void Begin(const SHeader& header, std::vector<bool> fromCache, CachedResult cachedResult);

    // Entry `index` was probed. Serializes it now and writes it, with every
    // entry after it that is ready, once every entry before it is written.
    // Called by the probe threads, each index at most once. A result that
    // cannot be serialized (memory ran out) is written as failed, saying so.
    void Add(size_t index, const SProbeResult& result);

    // Writes `summary`, ends the document and puts it in place. Called by
    // the scan's own thread once every entry was added. False, with `error`
    // set, when anything could not be written or an entry is missing; the
    // temporary file is removed then and an output file is left as it was.
    bool Finish(const CScanSummary& summary, std::string* error);

    // Drops the document: the temporary file is removed, an output file is
    // left as it was. For a scan that is interrupted.
    void Discard();

private:
    static std::string EntryText(const SProbeResult& result);
    void WriteHeader(const SHeader& header);
    void WriteContainment(const SContainment& containment);
    void WriteSummary(const CScanSummary& summary);
    void WriteDue();
    void Append(const std::string& text);

    std::mutex lock;
    CAtomicFile file;
    CJsonWriter writer;  // the document's own levels; entries are taken in whole
    std::vector<bool> fromCache;
    CachedResult cachedResult;
    std::map<size_t, std::string> waiting;  // serialized entries whose turn has not come
    size_t next = 0;                        // the first entry not yet written
    std::string failure;                    // the first write error
};

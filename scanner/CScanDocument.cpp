/*
 * Streams the scan's JSON in index order although probe results arrive in any order. Begin writes
 * the header and leaves the plug-in array open, Add turns a result into text and parks it in
 * waiting, and WriteDue moves entries out as their turn comes. Finish closes the document and
 * commits the file, or discards it after a failure. The lock guards the shared writer, the queue
 * and the file; write errors are only remembered on the way and surface in Finish.
 */
#include "scanner/CScanDocument.h"

#include "scanner/CProbeResultJson.h"
#include "scanner/CScanSummary.h"
#include "scanner/ScannerVersion.h"

namespace {

// Entries stand in the array "plugins" of the top object.
constexpr unsigned kEntryDepth = 2;

std::string Serialize(const SProbeResult& result)
{
    // A writer of its own, begun at the entry's depth, keeps this independent of the shared
    // writer, so it needs no lock.
    CJsonWriter entry(kEntryDepth);
    CProbeResultJson::Write(result, &entry);
    return entry.Take();
}

}  // namespace

bool CScanDocument::Open(const std::string& output, std::string* error)
{
    return output.empty() ? file.CreateForStandardOutput(error) : file.Create(output, error);
}

void CScanDocument::Begin(const SHeader& header, std::vector<bool> cached, CachedResult cachedSource)
{
    std::lock_guard guard(lock);
    fromCache = std::move(cached);
    cachedResult = std::move(cachedSource);
    WriteHeader(header);
    // Cached entries at the front have no Add to trigger them: with fromCache {true, true, false},
    // entries 0 and 1 go out here and entry 2 is waited for.
    WriteDue();
}

void CScanDocument::WriteHeader(const SHeader& header)
{
    writer.StartObject();
    writer.Key("formatVersion");
    writer.Int(kFormatVersion);
    writer.Key("scannerVersion");
    writer.String(kScannerVersion);
    writer.Key("probe");
    writer.String(header.probe);
    writer.Key("folders");
    writer.StartArray();
    for (const auto& folder : header.folders) {
        writer.String(folder);
    }
    writer.EndArray();
    WriteContainment(header.containment);
    writer.Key("plugins");
    writer.StartArray();
    // Two levels stay open here, the top object and the array; WriteSummary closes them.
    Append(writer.Take());
}

void CScanDocument::WriteContainment(const SContainment& containment)
{
    writer.Key("containment");
    writer.StartObject();
    writer.Key("processes");
    writer.String(SContainment::Name(containment.processes));
    writer.Key("network");
    writer.String(SContainment::Name(containment.network));
    writer.Key("files");
    writer.String(SContainment::Name(containment.files));
    writer.Key("landlock");
    if (containment.landlockAbi) {
        writer.Int(*containment.landlockAbi);
    } else {
        writer.Null();
    }
    writer.EndObject();
}

void CScanDocument::Add(size_t index, const SProbeResult& result)
{
    // Serialized before the lock is taken, so that threads do it side by side.
    std::string text = EntryText(result);
    std::lock_guard guard(lock);
    // An index below next is already in the file, so a late repeat is dropped.
    if (index >= next) {
        waiting.emplace(index, std::move(text));
        WriteDue();
    }
}

std::string CScanDocument::EntryText(const SProbeResult& result)
{
    try {
        return Serialize(result);
    } catch (const std::exception& e) {
        // Only these fields are carried over, so whatever could not be serialized in the original
        // is not tried again.
        SProbeResult failed;
        failed.path = result.path;
        failed.kind = result.kind;
        failed.duration = result.duration;
        failed.cached = result.cached;
        failed.error = std::string("the scanner could not write this result: ") + e.what();
        return Serialize(failed);
    }
}

// Writes, in order, every entry whose turn has come. Called with the lock held.
void CScanDocument::WriteDue()
{
    // With fromCache {false, true, false}, Add(2) finds next at 0 and only waits; Add(0) then
    // writes entry 0, fetches entry 1 from the cache and writes the waiting entry 2.
    while (next < fromCache.size()) {
        if (!waiting.empty() && waiting.begin()->first == next) {
            writer.RawObject(waiting.begin()->second);
            waiting.erase(waiting.begin());
        } else if (fromCache[next]) {
            writer.RawObject(EntryText(cachedResult(next)));
        } else {
            return;
        }
        ++next;
        Append(writer.Take());
    }
}

bool CScanDocument::Finish(const CScanSummary& summary, std::string* error)
{
    std::lock_guard guard(lock);
    // An earlier write error takes precedence over the missing entries.
    if (next < fromCache.size() && failure.empty()) {
        failure = std::to_string(fromCache.size() - next) + " results of the scan are missing";
    }
    WriteSummary(summary);
    if (!failure.empty()) {
        *error = failure;
        file.Discard();
        return false;
    }
    return file.Commit(error);
}

void CScanDocument::WriteSummary(const CScanSummary& summary)
{
    writer.EndArray();
    writer.Key("summary");
    writer.StartObject();
    writer.Key("total");
    writer.Uint(summary.Total());
    writer.Key("cached");
    writer.Uint(summary.Cached());
    writer.Key("byStatus");
    writer.StartObject();
    // Each listed status gets a key, even when its count is 0.
    for (ProbeStatus status : kAllProbeStatuses) {
        writer.Key(ProbeStatusName(status));
        writer.Uint(summary.Count(status));
    }
    writer.EndObject();
    writer.EndObject();
    writer.EndObject();
    Append(writer.Take() + "\n");
}

void CScanDocument::Discard()
{
    std::lock_guard guard(lock);
    file.Discard();
}

void CScanDocument::Append(const std::string& text)
{
    std::string why;
    // Called with the lock held. Only the first error is kept, and the scan goes on.
    if (!file.Append(text, &why) && failure.empty()) {
        failure = why;
    }
}

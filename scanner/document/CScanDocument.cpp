/*
 * Streams the scan's document to a file or standard output: header, entries in index order,
 * summary. Open comes first, then Begin, then Add in whatever order results arrive, then Finish or
 * Discard. One CJsonWriter keeps the nesting of the whole document, and its text is taken and
 * appended part by part. The lock guards the writer, the waiting results and `failure`, which
 * keeps the first thing that went wrong until Finish abandons the file for it.
 */
#include "scanner/document/CScanDocument.h"

#include "scanner/document/CJsonWriter.h"
#include "scanner/document/CProbeResultJson.h"
#include "scanner/document/CScanTally.h"
#include "scanner/document/ScanDocumentKeys.h"
#include "scanner/document/ScannerVersion.h"

namespace fs = std::filesystem;

namespace {

// Entries stand in the array "plugins" of the top object.
constexpr unsigned kEntryDepth = 2;

// The entry written in place of a result that could not be written.
SProbeResult FailedEntry(const SProbeResult& result, const std::string& why)
{
    // Only the fields that identify the result are copied; the rest keep their defaults, so the
    // info text or output that may have caused the failure is not written again.
    SProbeResult failed;
    failed.path = result.path;
    failed.kind = result.kind;
    failed.duration = result.duration;
    failed.cached = result.cached;
    failed.error = "the scanner could not write this result: " + why;
    return failed;
}

}  // namespace

CScanDocument::CScanDocument() : writer(std::make_unique<CJsonWriter>()) {}

CScanDocument::~CScanDocument() = default;

bool CScanDocument::Open(const std::string& output, std::string* error)
{
    return output.empty() ? file.OpenStandardOutput(error) : file.Open(output, kOutputRules, error);
}

void CScanDocument::Begin(const SHeader& header, size_t count)
{
    std::lock_guard guard(lock);
    entries = count;
    WriteHeader(header);
}

void CScanDocument::WriteHeader(const SHeader& header)
{
    namespace key = ScanKey::Document;
    writer->StartObject();
    writer->Key(key::kFormatVersion);
    writer->Int(kFormatVersion);
    writer->Key(key::kScannerVersion);
    writer->String(kScannerVersion);
    writer->Key(key::kProbe);
    writer->String(header.probe);
    writer->Key(key::kFolders);
    writer->StartArray();
    for (const auto& folder : header.folders) {
        writer->String(folder);
    }
    writer->EndArray();
    writer->Key(key::kSkippedFolders);
    writer->StartArray();
    for (const auto& skipped : header.skippedFolders) {
        writer->StartObject();
        writer->Key(ScanKey::Skipped::kPath);
        writer->String(skipped.path);
        writer->Key(ScanKey::Skipped::kReason);
        writer->String(skipped.reason);
        writer->EndObject();
    }
    writer->EndArray();
    writer->Key(key::kContainment);
    WriteContainment(header.containment);
    writer->Key(key::kPlugins);
    // Left open on purpose: the entries go into this array at kEntryDepth, and WriteSummary closes
    // it.
    writer->StartArray();
    Append(writer->Take());
}

void CScanDocument::WriteContainment(const SContainment& containment)
{
    namespace key = ScanKey::Containment;
    writer->StartObject();
    writer->Key(key::kProcesses);
    writer->String(SContainment::Name(containment.processes));
    writer->Key(key::kNetwork);
    writer->String(SContainment::Name(containment.network));
    writer->Key(key::kFiles);
    writer->String(SContainment::Name(containment.files));
    writer->Key(key::kLandlock);
    if (containment.landlockAbi) {
        writer->Int(*containment.landlockAbi);
    } else {
        writer->Null();
    }
    writer->Key(key::kSyscalls);
    writer->String(SContainment::Name(containment.syscalls));
    writer->EndObject();
}

void CScanDocument::Add(size_t index, SProbeResult result)
{
    std::lock_guard guard(lock);
    // An index below `next` has already been written and is dropped; for one still waiting,
    // emplace keeps the first result.
    if (index >= next) {
        waiting.emplace(index, std::move(result));
        WriteDue();
    }
}

// Writes, in order, every entry whose turn has come. Called with the lock held.
void CScanDocument::WriteDue()
{
    // Arrivals 2, 0, 1 show the order: 2 waits, 0 is written at once, and 1 then releases both
    // itself and 2.
    while (next < entries && !waiting.empty() && waiting.begin()->first == next) {
        WriteEntry(waiting.begin()->second);
        waiting.erase(waiting.begin());
        ++next;
    }
}

// A failure before any of the entry went out costs the entry only.
void CScanDocument::WriteEntry(const SProbeResult& result)
{
    bool begun = false;
    std::string why;
    if (TryWriteEntry(result, &begun, &why)) {
        return;
    }
    // Once a piece is out, half an object stands in the document and a replacement after it would
    // break the JSON, so the second try is made only before that.
    if (!begun && TryWriteEntry(FailedEntry(result, why), &begun, &why)) {
        return;
    }
    if (failure.empty()) {
        failure = "the result of " + result.path + " could not be written whole: " + why;
    }
}

bool CScanDocument::TryWriteEntry(const SProbeResult& result, bool* begun, std::string* why)
{
    // The first piece goes in through the document's writer, which puts the
    // separator before it; the others follow it as they are.
    auto put = [this, begun](std::string_view piece) {
        if (*begun) {
            Append(piece);
            return;
        }
        *begun = true;
        // The document's writer counts this piece as a whole element even when it is only the
        // start of one, which is why later pieces bypass it. `begun` is already set, so a throw
        // here rules out a replacement.
        writer->RawObject(piece);
        Append(writer->Take());
    };
    try {
        CJsonWriter entry(kEntryDepth, put);
        CProbeResultJson::Write(result, &entry);
        // A short entry goes out here in one piece; after a long one this is the remainder,
        // possibly empty.
        put(entry.Take());
        return true;
    } catch (const std::exception& e) {
        *why = e.what();
        return false;
    }
}

bool CScanDocument::Finish(const CScanTally& summary, std::string* error, const Reader& beforeCommit)
{
    std::lock_guard guard(lock);
    // Counts results held back by a gap too: with 5 entries and `next` at 3, 2 are missing even if
    // index 4 is waiting.
    if (next < entries && failure.empty()) {
        failure = std::to_string(entries - next) + " results of the scan are missing";
    }
    // Comes before the checks of `failure`, because appending the summary can itself fail.
    WriteSummary(summary);
    std::string readerFailure;
    if (failure.empty() && beforeCommit) {
        fs::path written = file.WrittenSoFar(&failure);
        if (!written.empty()) {
            // A failure of the reader is kept apart from `failure`: the file is still committed,
            // but Finish answers false with the reader's message.
            beforeCommit(written, &readerFailure);
        }
    }
    if (!failure.empty()) {
        *error = failure;
        file.Abandon();
        return false;
    }
    if (!file.Commit(error)) {
        return false;
    }
    *error = readerFailure;
    return readerFailure.empty();
}

void CScanDocument::WriteSummary(const CScanTally& summary)
{
    namespace key = ScanKey::Summary;
    writer->EndArray();
    writer->Key(ScanKey::Document::kSummary);
    writer->StartObject();
    writer->Key(key::kTotal);
    writer->Uint(summary.Total());
    writer->Key(key::kCached);
    writer->Uint(summary.Cached());
    writer->Key(key::kByStatus);
    writer->StartObject();
    // Each status in the table gets a member, also when its count is zero.
    for (const auto& [status, name] : kProbeStatusNames) {
        writer->Key(name);
        writer->Uint(summary.Count(status));
    }
    writer->EndObject();
    writer->EndObject();
    writer->EndObject();
    Append(writer->Take() + "\n");
}

void CScanDocument::Discard()
{
    std::lock_guard guard(lock);
    file.Abandon();
}

void CScanDocument::Append(std::string_view text)
{
    std::string why;
    // A failed write does not stop the scan; later text is still offered to the file, and Finish
    // reports the first failure.
    if (!file.Append(text, &why) && failure.empty()) {
        failure = why;
    }
}

/*
 * Turns a scan's header, exclusions, containment and final counts into JSON through a writer the
 * caller supplies. The header part writes bare keys and values, so the caller must have an object
 * open and close it afterwards. The parts for exclusions, containment and the summary each write
 * one whole value, to stand where the writer expects one. Nothing is kept between calls, and
 * members come out in the order of the statements here.
 */
#include "scanner/document/CScanJson.h"

#include "scanner/document/CJsonWriter.h"
#include "scanner/document/CScanTally.h"
#include "scanner/document/ScanDocumentKeys.h"

void CScanJson::WriteHeaderMembers(const CScanDocument::SHeader& header, CJsonWriter* out)
{
    namespace key = ScanKey::Document;
    out->Key(key::kProbe);
    out->String(header.probe);
    out->Key(key::kFolders);
    out->StartArray();
    for (const auto& folder : header.folders) {
        out->String(folder);
    }
    out->EndArray();
    out->Key(key::kSkippedFolders);
    out->StartArray();
    for (const auto& skipped : header.skippedFolders) {
        out->StartObject();
        out->Key(ScanKey::Skipped::kPath);
        out->String(skipped.path);
        out->Key(ScanKey::Skipped::kReason);
        out->String(skipped.reason);
        out->EndObject();
    }
    out->EndArray();
    out->Key(key::kExcluded);
    WriteExcluded(header.excluded, out);
    out->Key(key::kContainment);
    WriteContainment(header.containment, out);
}

void CScanJson::WriteExcluded(const std::vector<SExclusion>& excluded, CJsonWriter* out)
{
    namespace key = ScanKey::Exclusion;
    out->StartArray();
    for (const SExclusion& exclusion : excluded) {
        out->StartObject();
        out->Key(key::kPattern);
        out->String(exclusion.pattern);
        out->Key(key::kPlugins);
        out->Uint(exclusion.plugins);
        out->Key(key::kFolders);
        out->Uint(exclusion.folders);
        out->EndObject();
    }
    out->EndArray();
}

void CScanJson::WriteContainment(const SContainment& containment, CJsonWriter* out)
{
    namespace key = ScanKey::Containment;
    out->StartObject();
    out->Key(key::kProcesses);
    out->String(SContainment::Name(containment.processes));
    out->Key(key::kNetwork);
    out->String(SContainment::Name(containment.network));
    out->Key(key::kFiles);
    out->String(SContainment::Name(containment.files));
    out->Key(key::kLandlock);
    // The test is for presence, not for the number: a value of 0 is written as 0, and only an
    // absent one as null. The key is written either way.
    if (containment.landlockAbi) {
        out->Int(*containment.landlockAbi);
    } else {
        out->Null();
    }
    out->Key(key::kMemory);
    // This name is a pointer that may be null; it is tested first so that String gets only real
    // text, and null becomes a JSON null.
    if (const char* memory = SContainment::Name(containment.memory)) {
        out->String(memory);
    } else {
        out->Null();
    }
    out->Key(key::kSyscalls);
    out->String(SContainment::Name(containment.syscalls));
    out->EndObject();
}

void CScanJson::WriteSummary(const CScanTally& summary, CJsonWriter* out)
{
    namespace key = ScanKey::Summary;
    out->StartObject();
    out->Key(key::kTotal);
    out->Uint(summary.Total());
    out->Key(key::kCached);
    out->Uint(summary.Cached());
    out->Key(key::kByStatus);
    out->StartObject();
    // Runs over the table of names, not over what was counted, so a status that never occurred is
    // still written, as 0. A status the table lacks is in the total but not here.
    for (const auto& [status, name] : kProbeStatusNames) {
        out->Key(name);
        out->Uint(summary.Count(status));
    }
    out->EndObject();
    out->EndObject();
}

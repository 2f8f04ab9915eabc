// The scan's own fields as JSON, for the document and for the events a
// host reads while the scan runs: the header's members (probe, folders,
// skippedFolders, excluded, containment) and the summary object, each written in one
// place so that both carry the same names and values.
// Threads: [any thread], each caller with its own writer.
#pragma once

#include "scanner/document/CScanDocument.h"

class CJsonWriter;
class CScanTally;

class CScanJson {
public:
    // Writes the members of `header` into the object `out` stands in.
    static void WriteHeaderMembers(const CScanDocument::SHeader& header, CJsonWriter* out);

    // Writes `summary` as one object: total, cached, byStatus.
    static void WriteSummary(const CScanTally& summary, CJsonWriter* out);

private:
    static void WriteExcluded(const std::vector<SExclusion>& excluded, CJsonWriter* out);
    static void WriteContainment(const SContainment& containment, CJsonWriter* out);
};

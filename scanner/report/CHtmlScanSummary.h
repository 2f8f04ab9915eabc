// The top of the HTML report: what was scanned and how (versions, probe,
// folders, skipped folders, containment), the count of each status as a bar
// with the status filter beside it, the slowest probes, the filter by kind
// of class (instrument, other) and the text search.
#pragma once

#include <string>

#include "scanner/document/CScanTally.h"
#include "scanner/document/SReportScan.h"

class CHtmlScanSummary {
public:
    // Appends the summary of `scan` and its figures `tally` to `html`.
    // The filter's controls are the ones the page's script reads: a
    // checkbox per status (name "status"), one per kind of class (name
    // "kind"), the search field (id "search") and the count of rows shown
    // (id "shown").
    static void Append(const SReportScan& scan, const CScanTally& tally, std::string* html);
};

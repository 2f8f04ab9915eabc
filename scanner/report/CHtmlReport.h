// The HTML report of a scan: one self-contained page (no network, no outside
// scripts or fonts) that a person reads instead of the JSON document. It
// shows the count of each status as a bar, the slowest probes, and one row
// per plug-in (an element whose `data-plugin` attribute holds the plug-in's
// path) with its status and reason, filtered by status and by a text search,
// both kept in the page address's fragment (#status=crashed,timed-out&q=synth)
// so that a link opens the same view. Each instrument's parameters are shown
// under their units as a tree, cut after kParametersPerInstrument with the
// count of the rest; the JSON document keeps them all.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

class CAtomicFile;

class CHtmlReport {
public:
    // Parameters shown per instrument.
    static constexpr size_t kParametersPerInstrument = 200;
    // Probes in the table of the slowest.
    static constexpr size_t kSlowestShown = 10;

    // Writes the report of the finished scan document `document` to
    // `report`. Called by the scan once its document is complete, on the
    // scan's own thread; reads the document twice as a stream (the figures
    // first, then the rows), so memory stays small whatever its size. The
    // page is written to a temporary file in `report`'s folder and renamed
    // over `report` when whole. False, with `error` set, when the document
    // cannot be read or is not a scan document, or the page cannot be
    // written; `report` is then left as it was.
    static bool Write(const std::filesystem::path& document, const std::filesystem::path& report, std::string* error);

    // The same into `out`, opened by the caller on the report's path: at
    // the start of a scan, so that a report that cannot be written is known
    // before the first probe. Commits `out` when the page is whole; on
    // failure `out` is left uncommitted, and dropping it removes its file.
    static bool Write(const std::filesystem::path& document, CAtomicFile* out, std::string* error);
};

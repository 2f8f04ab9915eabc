// The HTML report of a scan: one self-contained page (no network, no outside
// scripts or fonts) that a person reads instead of the JSON document. It
// shows the count of each status as a bar, the slowest probes, and one row
// per plug-in (an element whose `data-plugin` attribute holds the plug-in's
// path, or its pathBytes where the document has them) with its status, its reason and the end of the probe's output, and
// every class it has (effects and other categories too), filtered by status,
// by kind of class (instrument, other) and by a text search that covers the
// class names, all kept in the page address's fragment
// (#status=crashed,timed-out&kind=instrument&q=synth) so that a link opens
// the same view. Each class's (or instrument's) parameters are shown under
// their units as a tree, cut after kParametersPerInstrument with the count
// of the rest; the JSON document keeps them all. Names show as the plug-in
// wrote them, and stay text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

class COutputFile;

class CHtmlReport {
public:
    // Parameters shown per instrument and per class.
    static constexpr size_t kParametersPerInstrument = 200;
    // Probes in the table of the slowest.
    static constexpr size_t kSlowestShown = 10;

    // Writes the report of the finished scan document `document` into
    // `out`, opened by the caller on the report's path: at the start of a
    // scan, so that a report that cannot be written is known before the
    // first probe. Called by the scan once its document is complete, on the
    // scan's own thread; reads the document twice as a stream (the figures
    // first, then the rows), so memory stays small whatever its size.
    // Commits `out` when the page is whole. False, with `error` set, when
    // the document cannot be read or is not a scan document, or the page
    // cannot be written; `out` is then left uncommitted, and dropping it
    // leaves the report's path as it was.
    static bool Write(const std::filesystem::path& document, COutputFile* out, std::string* error);

    // Whether the report is still wanted; asked between its steps.
    using Stopped = std::function<bool()>;

    // Write without the commit, for a caller that puts the page in place
    // itself, and that may stop it: `stopped` is asked before each row, and
    // a report stopped answers false, with `error` saying so, and leaves
    // `out` uncommitted.
    static bool Make(const std::filesystem::path& document, COutputFile* out, const Stopped& stopped,
                     std::string* error);
};

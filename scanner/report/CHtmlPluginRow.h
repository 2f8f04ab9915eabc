// The report's table of plug-ins: one row per plug-in, an element carrying
// the plug-in's path in `data-plugin` (the document's pathBytes instead
// where it has them, so that no two rows share one), its status in `data-status` and the
// kinds of its classes in `data-kinds` (instrument, other), with its kind,
// status, result, time, reason (with the end of the probe's output) and its
// classes, each in an element whose `data-kind` holds its kind, its
// parameters as a tree of their units. A plug-in the probe described
// nothing of shows the instruments of its info file instead.
#pragma once

#include <cstddef>
#include <string>

#include "scanner/document/SReportPlugin.h"

class CHtmlPluginRow {
public:
    // Units deeper than this are shown joined into one level, so a
    // parameter nested without end still makes a page a browser can lay out.
    static constexpr size_t kUnitDepthShown = 32;

    // The start of the table, with its column heads; End closes it.
    static void AppendTableStart(std::string* html);
    static void AppendTableEnd(std::string* html);

    // Appends the row of `plugin`; a class or an instrument whose parameters
    // were cut (fewer kept than counted) says how many more the document
    // holds.
    // Every text of the plug-in is escaped (CHtmlText).
    static void Append(const SReportPlugin& plugin, std::string* html);
};

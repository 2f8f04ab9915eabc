// The report's table of plug-ins: one row per plug-in, an element carrying
// the plug-in's path in `data-plugin` and its status in `data-status`, with
// its kind, status, result, time, reason and its instruments, each
// instrument's parameters as a tree of their units.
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

    // Appends the row of `plugin`; an instrument whose parameters were cut
    // (fewer kept than counted) says how many more the document holds.
    // Every text of the plug-in is escaped (CHtmlText).
    static void Append(const SReportPlugin& plugin, std::string* html);
};

/*
 * Writes what stands above the table of plug-ins: the scan's facts, the bar and checkboxes of the
 * statuses, the slowest probes, and the controls for class kinds and text. The figures come from a
 * tally that must already be complete, the facts from the scan's own fields. The controls do
 * nothing by themselves: the script at the page's end finds them by the names `status` and `kind`
 * and the ids `search` and `shown`, so these must stay as they are there.
 */
#include "scanner/report/CHtmlScanSummary.h"

#include <fmt/core.h>

#include "scanner/document/CountText.h"
#include "scanner/report/CHtmlReportPage.h"
#include "scanner/report/CHtmlText.h"

namespace {

void AppendFact(const char* term, const std::string& value, std::string* html)
{
    // An empty value drops the whole line, so callers pass an empty text for a field the document
    // lacks.
    if (value.empty()) {
        return;
    }
    *html += fmt::format("<dt>{}</dt><dd>", term);
    CHtmlText::Append(html, value);
    *html += "</dd>";
}

std::string Containment(const SReportScan& scan)
{
    // The line is left out when these three are all empty, even if Landlock, memory or system
    // calls are known. If one of them is set, all three are printed.
    if (scan.processes.empty() && scan.network.empty() && scan.files.empty()) {
        return "";
    }
    std::string landlock = scan.landlock ? "ABI " + std::to_string(*scan.landlock) : "none";
    // The optional parts bring their own leading comma, so leaving one out leaves no gap. With
    // Landlock 3, no memory limit and no system calls, the text ends in "Landlock: ABI 3".
    std::string memory = scan.memory.empty() ? "" : ", memory limit: " + scan.memory;
    // A document of a scanner before the filter has no word of it.
    std::string syscalls = scan.syscalls.empty() ? "" : ", system calls: " + scan.syscalls;
    return fmt::format("processes: {}, network: {}, files: {}, Landlock: {}{}{}", scan.processes, scan.network,
                       scan.files, landlock, memory, syscalls);
}

void AppendFolders(const SReportScan& scan, std::string* html)
{
    *html += "<dt>Folders</dt><dd><ul>";
    for (const auto& folder : scan.folders) {
        *html += "<li>";
        CHtmlText::Append(html, folder);
        *html += "</li>";
    }
    *html += "</ul></dd>";
    // Unlike the folders, whose heading is written even over an empty list, skipped folders get a
    // heading only when there are some.
    if (scan.skippedFolders.empty()) {
        return;
    }
    *html += "<dt>Skipped folders</dt><dd><ul>";
    for (const auto& skipped : scan.skippedFolders) {
        *html += "<li>";
        CHtmlText::Append(html, skipped.path);
        *html += " <span class=\"muted\">";
        CHtmlText::Append(html, skipped.reason);
        *html += "</span></li>";
    }
    *html += "</ul></dd>";
}

// Each --exclude pattern with what it left out, so that a plug-in missing
// from the page can be told from one the scan did not find.
void AppendExcluded(const SReportScan& scan, std::string* html)
{
    if (scan.excluded.empty()) {
        return;
    }
    *html += "<dt>Left out</dt><dd><ul>";
    for (const SExclusion& exclusion : scan.excluded) {
        *html += "<li><code>";
        // Exactly one takes the singular, so a pattern may read "0 plug-ins, 1 folder".
        CHtmlText::Append(html, exclusion.pattern);
        *html += fmt::format("</code> <span class=\"muted\">{} plug-in{}, {} folder{}</span></li>", exclusion.plugins,
                             exclusion.plugins == 1 ? "" : "s", exclusion.folders, exclusion.folders == 1 ? "" : "s");
    }
    *html += "</ul></dd>";
}

void AppendFacts(const SReportScan& scan, const CScanTally& tally, std::string* html)
{
    *html += "<h1>Scan of " + CountText(tally.Total(), "plug-in") + "</h1>\n<dl class=\"facts\">";
    AppendFact("From the cache", std::to_string(tally.Cached()), html);
    // The name is joined on only when there is a version; otherwise the name alone would count as
    // a value and AppendFact would print it.
    AppendFact("Scanner", scan.scannerVersion.empty() ? "" : "zoqiscan " + scan.scannerVersion, html);
    AppendFact("Document format", scan.formatVersion ? std::to_string(*scan.formatVersion) : "", html);
    AppendFact("Probe", scan.probe, html);
    AppendFolders(scan, html);
    AppendExcluded(scan, html);
    AppendFact("Containment", Containment(scan), html);
    *html += "</dl>\n";
}

void AppendStatuses(const CScanTally& tally, std::string* html)
{
    auto counts = tally.Counts();
    *html += "<h2>Statuses</h2>\n<div class=\"bar\">";
    for (const auto& [status, count] : counts) {
        std::string name = CHtmlText::Escape(status);
        // 3 plug-ins of 40 give a width of 7.500%. The segment's link replaces the whole fragment,
        // so a click shows that status and clears any kinds and search text chosen before.
        double share = 100.0 * static_cast<double>(count) / static_cast<double>(tally.Total());
        *html += fmt::format("<a class=\"{}\" href=\"#status={}\" style=\"width: {:.3f}%\" title=\"{}: {}\"></a>",
                             CHtmlReportPage::StatusClass(status), name, share, name, count);
    }
    *html += "</div>\n<fieldset class=\"filter\"><legend class=\"muted\">Show only</legend>";
    for (const auto& [status, count] : counts) {
        // The value must equal the rows' `data-status`, which is written from the status text with
        // the same kind of escaping.
        std::string name = CHtmlText::Escape(status);
        *html += fmt::format("<label><input type=\"checkbox\" name=\"status\" value=\"{}\"> <span class=\"swatch "
                             "{}\"></span>{} <span class=\"n\">{}</span></label>",
                             name, CHtmlReportPage::StatusClass(status), name, count);
    }
    *html += "</fieldset>\n";
}

void AppendSlowest(const CScanTally& tally, std::string* html)
{
    // This table is outside the one the script filters, so its rows stay whatever is ticked.
    auto slowest = tally.Slowest();
    if (slowest.empty()) {
        return;
    }
    *html += "<h2>Slowest probes</h2>\n<table class=\"slowest\"><thead><tr><th class=\"num\">Time</th><th>Status</th>"
             "<th>Plug-in</th></tr></thead><tbody>";
    for (const auto& probe : slowest) {
        *html += fmt::format("<tr><td class=\"num\">{} ms</td><td>", probe.durationMs);
        CHtmlReportPage::AppendStatusBadge(probe.status, html);
        *html += probe.cached ? " <span class=\"cached\">cached</span>" : "";
        *html += "</td><td class=\"path\">";
        CHtmlText::Append(html, probe.path);
        *html += "</td></tr>";
    }
    *html += "</tbody></table>\n";
}

// The kinds of class a row may be filtered by, each with the count of
// plug-ins that have a class of it.
void AppendKinds(const CScanTally& tally, std::string* html)
{
    *html += "<fieldset class=\"filter\"><legend class=\"muted\">Classes</legend>";
    // Written without escaping, as these are the program's own two constants. They have to match
    // the `data-kind` and `data-kinds` of the rows. A plug-in with classes of both kinds counts
    // under each, so the two numbers can add up to more than the total.
    for (std::string_view kind : {SReportPlugin::kInstrument, SReportPlugin::kOther}) {
        *html += fmt::format("<label><input type=\"checkbox\" name=\"kind\" value=\"{}\"> {} <span "
                             "class=\"n\">{}</span></label>",
                             kind, kind, tally.KindCount(kind));
    }
    *html += "</fieldset>\n";
}

}  // namespace

void CHtmlScanSummary::Append(const SReportScan& scan, const CScanTally& tally, std::string* html)
{
    AppendFacts(scan, tally, html);
    AppendStatuses(tally, html);
    AppendSlowest(tally, html);
    *html += "<h2>Plug-ins</h2>\n";
    AppendKinds(tally, html);
    *html += "<div class=\"controls\"><input type=\"search\" id=\"search\" "
             "placeholder=\"Search paths, statuses, reasons, output, classes, parameters\" aria-label=\"Search\">"
             "<span id=\"shown\" class=\"muted\"></span></div>\n";
}

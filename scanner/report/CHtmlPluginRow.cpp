/*
 * Turns one plug-in of the scan document into a row of the report's table, appending to a string
 * the caller owns. The row's data attributes and the `data-kind` on its class elements are what
 * the page's script filters by, so the markup here and that script have to agree. Parameters
 * arrive as a flat list with unit paths; BuildTree groups them into a short-lived tree of
 * SUnitNode, which AppendTree walks to write nested lists. The caller writes the table's start
 * first, then the rows, then its end. Names, paths and messages go through CHtmlText on their way
 * into the markup.
 */
#include "scanner/report/CHtmlPluginRow.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "scanner/document/CountText.h"
#include "scanner/report/CHtmlReportPage.h"
#include "scanner/report/CHtmlText.h"

namespace {

// A unit of an instrument, holding its units and parameters in the order
// they first appear.
struct SUnitNode {
    std::string name;
    std::vector<SUnitNode> units;
    std::vector<const SReportPlugin::SParameter*> parameters;
    // Units and parameters sit in two vectors, so this list alone remembers how they interleave.
    // For parameter A, unit U, parameter B it holds (false, 0), (true, 0), (false, 1).
    std::vector<std::pair<bool, size_t>> order;  // (is a unit, index)

    // Finds the direct child unit of that name or adds it, so parameters of one unit meet in one
    // node even when others stand between them. The reference points into `units` and may dangle
    // once another unit is added to this same node, as the vector can move its elements.
    SUnitNode& Unit(const std::string& unitName)
    {
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i].name == unitName) {
                return units[i];
            }
        }
        // Recorded before the push, while the size is still the index the new unit will get.
        order.emplace_back(true, units.size());
        units.push_back(SUnitNode{unitName, {}, {}, {}});
        return units.back();
    }

    void Add(const SReportPlugin::SParameter* parameter)
    {
        order.emplace_back(false, parameters.size());
        // A pointer, not a copy: the vector given to BuildTree has to outlive the tree and stay
        // unchanged meanwhile.
        parameters.push_back(parameter);
    }
};

// Walks each parameter's unit path down from a nameless root, adding units on the way. A parameter
// with an empty path skips the inner loop and hangs on the root itself.
SUnitNode BuildTree(const std::vector<SReportPlugin::SParameter>& parameters)
{
    SUnitNode root;
    for (const auto& parameter : parameters) {
        SUnitNode* node = &root;
        const auto& path = parameter.unitPath;
        size_t shown = std::min(path.size(), CHtmlPluginRow::kUnitDepthShown);
        for (size_t level = 0; level < shown; ++level) {
            std::string name = path[level];
            // The last level shown takes in the names of the deeper ones. With 32 levels shown, a
            // path of 34 names ends in a node called path[31] / path[32] / path[33], and two
            // parameters share that node when the joined text is the same.
            if (level + 1 == shown) {
                for (size_t deeper = shown; deeper < path.size(); ++deeper) {
                    name += " / " + path[deeper];
                }
            }
            // Moving only downwards keeps this pointer valid: Unit may shift the children of the
            // node it is called on, but not that node.
            node = &node->Unit(name);
        }
        node->Add(&parameter);
    }
    return root;
}

// Calls itself once per unit, so calls and lists nest as deep as the tree, which BuildTree holds
// to kUnitDepthShown levels under the root.
void AppendTree(const SUnitNode& node, std::string* html)
{
    *html += "<ul class=\"tree\">";
    for (auto [isUnit, index] : node.order) {
        if (isUnit) {
            const SUnitNode& unit = node.units[index];
            *html += "<li class=\"unit\"><span class=\"unit-name\">";
            CHtmlText::Append(html, unit.name);
            *html += "</span>";
            AppendTree(unit, html);
            *html += "</li>";
        } else {
            const SReportPlugin::SParameter& parameter = *node.parameters[index];
            *html += fmt::format("<li class=\"param\"><code>{}</code> ", parameter.id);
            CHtmlText::Append(html, parameter.name);
            *html += "</li>";
        }
    }
    *html += "</ul>";
}

// A list of parameters as a tree of their units, with the count of those
// the reader did not keep.
void AppendParameters(const std::vector<SReportPlugin::SParameter>& parameters, size_t count, std::string* html)
{
    AppendTree(BuildTree(parameters), html);
    // The comparison also guards the unsigned subtraction, which would wrap to a huge number if
    // the count were the smaller. With 1500 counted and 200 kept the line says 1300 more; with all
    // kept there is no line.
    if (count > parameters.size()) {
        *html +=
            fmt::format("<p class=\"more\">and {} more, listed in the JSON document</p>", count - parameters.size());
    }
}

std::string ParameterCount(size_t count)
{
    return CountText(count, "parameter");
}

void AppendInstrument(const SReportPlugin::SInstrument& instrument, std::string* html)
{
    *html += "<details class=\"instrument\"><summary>";
    CHtmlText::Append(html, instrument.name.empty() ? std::string_view("(no name)") : instrument.name);
    *html += " <span class=\"muted\">(" + ParameterCount(instrument.parameterCount) + ")</span></summary>";
    AppendParameters(instrument.parameters, instrument.parameterCount, html);
    *html += "</details>";
}

// What a class is, under its name: its categories and its identifier, or a
// legacy plug-in's category answer.
void AppendClassFacts(const SReportPlugin::SClass& described, std::string* html)
{
    *html += "<div class=\"facts muted\">";
    // A legacy class shows its category alone, without subcategories or identifier.
    if (described.legacy) {
        CHtmlText::Append(html, "category " + described.category);
    } else {
        CHtmlText::Append(html, described.category);
        if (!described.subCategories.empty()) {
            *html += " \u00b7 ";
            CHtmlText::Append(html, described.subCategories);
        }
        *html += " \u00b7 <code>";
        CHtmlText::Append(html, described.id);
        *html += "</code>";
    }
    *html += "</div>";
}

// One class, its kind in `data-kind` for the page's filter.
void AppendClass(const SReportPlugin::SClass& described, std::string* html)
{
    *html += "<details class=\"class\" data-kind=\"";
    CHtmlText::Append(html, described.Kind());
    *html += "\"><summary>";
    CHtmlText::Append(html, described.name.empty() ? std::string_view("(no name)") : described.name);
    *html += " <span class=\"kind\">";
    // In the brackets after the kind a failure wins over the count: a class that was read and also
    // failed says "failed" here, while its parameters are still listed below.
    CHtmlText::Append(html, described.Kind());
    *html += "</span> <span class=\"muted\">(";
    *html += !described.failure.empty() ? std::string("failed")
             : described.read           ? ParameterCount(described.parameterCount)
                                        : std::string("parameters not read");
    *html += ")</span></summary>";
    AppendClassFacts(described, html);
    if (!described.failure.empty()) {
        *html += "<p class=\"failure\">";
        CHtmlText::Append(html, described.failureStep.empty() ? described.failure
                                                              : described.failureStep + ": " + described.failure);
        *html += "</p>";
    }
    if (described.read) {
        AppendParameters(described.parameters, described.parameterCount, html);
    }
    *html += "</details>";
}

// The path with its last name in bold, so a long column stays readable.
void AppendPath(const std::string& path, std::string* html)
{
    // Trailing slashes are dropped only to find where the last name starts; the text shown is cut
    // from the whole path. For "/usr/lib/a.vst3/" the last slash of the trimmed view is at 8, so
    // the folder is "/usr/lib/" and the bold part "a.vst3/". Without a slash the whole path is
    // bold.
    std::string_view view = path;
    while (view.size() > 1 && view.back() == '/') {
        view.remove_suffix(1);
    }
    size_t slash = view.rfind('/');
    size_t split = slash == std::string_view::npos ? 0 : slash + 1;
    *html += "<span class=\"folder\">";
    CHtmlText::Append(html, std::string_view(path).substr(0, split));
    *html += "</span><b>";
    CHtmlText::Append(html, std::string_view(path).substr(split));
    *html += "</b>";
}

std::string Result(const SReportPlugin& plugin)
{
    // A signal hides the exit code. The code is tested for presence, not value, so a clean end
    // reads "exit 0" and the dash means that neither is known.
    if (!plugin.signal.empty()) {
        return plugin.signal;
    }
    return plugin.exitCode ? "exit " + std::to_string(*plugin.exitCode) : std::string("\u2013");
}

// The reason, the limit reached, and what the probe wrote, each stream as
// it wrote it.
void AppendReason(const SReportPlugin& plugin, std::string* html)
{
    CHtmlText::Append(html, plugin.error);
    if (!plugin.limit.empty()) {
        *html += "<span class=\"limit\">";
        CHtmlText::Append(html, plugin.limit + " limit reached");
        *html += "</span>";
    }
    if (plugin.standardOutput.empty() && plugin.standardError.empty()) {
        return;
    }
    *html += "<details class=\"output\"><summary>output</summary>";
    for (const auto& [stream, text] :
         {std::pair<const char*, const std::string*>{"standard error", &plugin.standardError},
          {"standard output", &plugin.standardOutput}}) {
        if (!text->empty()) {
            *html += fmt::format("<div class=\"stream muted\">{}</div><pre>", stream);
            CHtmlText::Append(html, *text);
            *html += "</pre>";
        }
    }
    *html += "</details>";
}

// The kinds of the plug-in's classes, for the page's filter.
std::string KindsOf(const SReportPlugin& plugin)
{
    std::string kinds;
    for (std::string_view kind : plugin.Kinds()) {
        // The page's script splits `data-kinds` at spaces, so a kind must not hold a space itself.
        if (!kinds.empty()) {
            kinds += ' ';
        }
        kinds += kind;
    }
    return kinds;
}

}  // namespace

void CHtmlPluginRow::AppendTableStart(std::string* html)
{
    *html += "<table id=\"plugins\"><thead><tr><th>Plug-in</th><th>Kind</th><th>Status</th><th>Result</th>"
             "<th class=\"num\">Time</th><th>Reason</th><th>Classes</th></tr></thead><tbody>\n";
}

void CHtmlPluginRow::AppendTableEnd(std::string* html)
{
    *html += "</tbody></table>\n";
}

void CHtmlPluginRow::Append(const SReportPlugin& plugin, std::string* html)
{
    // The path's own bytes where it is not UTF-8: its text, with U+FFFD for
    // each stray byte, may be another plug-in's too.
    *html += "<tr class=\"plugin\" data-plugin=\"";
    CHtmlText::Append(html, plugin.pathBytes.empty() ? plugin.path : plugin.pathBytes);
    *html += "\" data-status=\"";
    // The script compares this with the values of the status checkboxes, letter for letter; the
    // browser undoes the escaping on both sides first.
    CHtmlText::Append(html, plugin.status);
    *html += "\" data-kinds=\"";
    CHtmlText::Append(html, KindsOf(plugin));
    *html += "\"><td class=\"path\">";
    AppendPath(plugin.path, html);
    // Two paths that differ only in bytes that are not UTF-8 look alike.
    if (!plugin.pathBytes.empty()) {
        *html += "<br><span class=\"bytes\">bytes: ";
        CHtmlText::Append(html, plugin.pathBytes);
        *html += "</span>";
    }
    *html += "</td><td>";
    CHtmlText::Append(html, plugin.kind);
    *html += "</td><td>";
    CHtmlReportPage::AppendStatusBadge(plugin.status, html);
    if (plugin.cached) {
        *html += " <span class=\"cached\">cached</span>";
    }
    *html += "</td><td>";
    CHtmlText::Append(html, Result(plugin));
    *html += fmt::format("</td><td class=\"num\">{} ms</td><td class=\"reason\">", plugin.durationMs);
    AppendReason(plugin, html);
    // The classes hold the instruments' parameters, their names as the
    // plug-in wrote them; the info file's instruments stand where the probe
    // described nothing.
    *html += "</td><td class=\"classes\">";
    for (const auto& described : plugin.classes) {
        AppendClass(described, html);
    }
    // An instrument's element has no `data-kind`, so the kind filter can hide its row but not the
    // element alone.
    for (size_t i = 0; plugin.classes.empty() && i < plugin.instruments.size(); ++i) {
        AppendInstrument(plugin.instruments[i], html);
    }
    *html += "</td></tr>\n";
}

/*
 * Builds the frame around the report's content: AppendHead opens the page and leaves the body
 * open, the caller appends the summary and the rows, and AppendFoot adds the script and closes the
 * page. One nonce from NewNonce has to be passed to both, since the policy in the head names it
 * and the script element carries it. Status colours travel through StatusClass: the head defines a
 * colour for each known status under the class name it gives, and badges, bars and swatches ask
 * for the same class name.
 */
#include "scanner/report/CHtmlReportPage.h"

#include <iterator>
#include <random>

#include <fmt/core.h>

#include "scanner/document/EProbeStatus.h"
#include "scanner/report/CHtmlText.h"

namespace {

// AppendHead unpacks this by position, status first and colour second, so the order of the two
// members matters.
struct SStatusColour {
    EProbeStatus status;
    const char* colour;
};

// Good outcomes cool, refusals warm, failures of the probe dark.
constexpr SStatusColour kStatusColours[] = {
    {EProbeStatus::Probed, "#2e7d32"},         {EProbeStatus::Listed, "#1565c0"},
    {EProbeStatus::Ignored, "#90a4ae"},        {EProbeStatus::NotInstrument, "#8d6e63"},
    {EProbeStatus::CannotLoad, "#ef6c00"},     {EProbeStatus::InfoNotWritten, "#f9a825"},
    {EProbeStatus::TimedOut, "#6a1b9a"},       {EProbeStatus::Crashed, "#c62828"},
    {EProbeStatus::UnreadableInfo, "#ad1457"}, {EProbeStatus::Exited, "#00838f"},
    {EProbeStatus::Failed, "#37474f"},
};
// Compares the two lengths, so a status added to kProbeStatusNames needs its row above before this
// builds. That no status stands here twice is kept by hand.
static_assert(std::size(kStatusColours) == std::size(kProbeStatusNames), "every status has a colour");

// Appended as it stands, not through fmt, so its braces are single. Badges, bar segments and
// swatches take their background from the variable `--c`, which the status rules added by
// AppendHead set; a class without such a rule falls back to the grey #757575. The class names are
// shared with the markup of CHtmlPluginRow and CHtmlScanSummary, so a rename has to be made on
// both sides. The minimum width of a bar segment keeps a status with a tiny share visible.
constexpr const char* kStyle = R"css(
:root { color-scheme: light; --line: #d0d7de; --muted: #59636e; }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 1400px; padding: 16px 24px 48px; color: #1f2328; background: #fff;
       font: 14px/1.45 system-ui, sans-serif; }
h1 { font-size: 22px; margin: 0 0 8px; }
h2 { font-size: 16px; margin: 24px 0 8px; }
code, .path { font-family: ui-monospace, monospace; font-size: 12.5px; }
.muted, .folder { color: var(--muted); }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: 2px 16px; margin: 0; }
dl.facts dt { color: var(--muted); }
dl.facts dd { margin: 0; overflow-wrap: anywhere; }
dl.facts ul { margin: 0; padding-left: 18px; }
.bar { display: flex; height: 28px; border-radius: 6px; overflow: hidden; border: 1px solid var(--line);
       margin: 8px 0; }
.bar a { display: block; min-width: 3px; }
.badge, .bar a, .swatch { background: var(--c, #757575); }
.badge { color: #fff; border-radius: 10px; padding: 1px 8px; font-size: 12px; white-space: nowrap; }
.swatch { display: inline-block; width: 12px; height: 12px; border-radius: 3px; margin-right: 4px;
          vertical-align: -1px; }
.filter { display: flex; flex-wrap: wrap; gap: 6px 14px; border: 0; padding: 0; margin: 8px 0; }
.filter label { cursor: pointer; white-space: nowrap; }
.filter .n { color: var(--muted); }
.controls { display: flex; flex-wrap: wrap; align-items: center; gap: 12px; margin: 16px 0 8px; }
.controls input[type=search] { width: min(480px, 100%); padding: 5px 8px; font: inherit;
                               border: 1px solid var(--line); border-radius: 6px; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 5px 8px; border-bottom: 1px solid var(--line); }
th { background: #f6f8fa; position: sticky; top: 0; z-index: 1; }
td.path { overflow-wrap: anywhere; min-width: 220px; }
td.reason { overflow-wrap: anywhere; max-width: 360px; }
td.instruments { min-width: 260px; }
.num { text-align: right; white-space: nowrap; }
.cached { font-size: 11px; color: var(--muted); border: 1px solid var(--line); border-radius: 8px;
          padding: 0 5px; }
.limit { display: block; color: #a40e26; }
details.instrument summary { cursor: pointer; }
ul.tree { list-style: none; margin: 2px 0 4px; padding-left: 14px; border-left: 1px solid var(--line); }
ul.tree li.unit > .unit-name { font-weight: 600; }
ul.tree code { color: var(--muted); }
p.more { margin: 2px 0 6px 14px; color: var(--muted); font-style: italic; }
td.classes { min-width: 280px; }
details.class summary { cursor: pointer; }
details.class .facts { margin: 0 0 2px 14px; font-size: 12.5px; overflow-wrap: anywhere; }
.kind { font-size: 11px; border: 1px solid var(--line); border-radius: 8px; padding: 0 5px; }
[data-kind=instrument] > summary .kind { border-color: #2e7d32; color: #2e7d32; }
p.failure { margin: 2px 0 4px 14px; color: #a40e26; overflow-wrap: anywhere; }
details.output summary { cursor: pointer; color: var(--muted); }
details.output pre { margin: 2px 0 6px; padding: 4px 6px; max-height: 16em; overflow: auto; white-space: pre-wrap;
                     overflow-wrap: anywhere; background: #f6f8fa; border-radius: 4px; font-size: 12px; }
table.slowest { width: auto; }
)css";

// Filters the rows by the statuses ticked, the kinds of class ticked (a row
// shows when it has a class of one of them, and shows only those) and the
// text searched for, which covers all of a row's text, its classes' names
// too; keeps them in the address's fragment (#status=a,b&kind=instrument&
// q=text) so that a link opens the same view, and reads them back when the
// fragment changes.
constexpr const char* kScript = R"js(
(function () {
  'use strict';
  const rows = Array.from(document.querySelectorAll('#plugins tr[data-plugin]'));
  const texts = rows.map((row) => row.textContent.toLowerCase());
  const kinds = rows.map((row) => (row.dataset.kinds || '').split(' ').filter((k) => k !== ''));
  const classes = rows.map((row) => Array.from(row.querySelectorAll('[data-kind]')));
  const boxes = Array.from(document.querySelectorAll('input[name=status]'));
  const kindBoxes = Array.from(document.querySelectorAll('input[name=kind]'));
  const search = document.getElementById('search');
  const shown = document.getElementById('shown');

  function list(fields, name) {
    return (fields.get(name) || '').split(',').filter((s) => s !== '');
  }

  function fromFragment() {
    const fields = new URLSearchParams(location.hash.slice(1));
    return { statuses: list(fields, 'status'), kinds: list(fields, 'kind'), text: fields.get('q') || '' };
  }

  function show(view) {
    boxes.forEach((box) => { box.checked = view.statuses.includes(box.value); });
    kindBoxes.forEach((box) => { box.checked = view.kinds.includes(box.value); });
    if (search.value !== view.text) {
      search.value = view.text;
    }
    const text = view.text.toLowerCase();
    let count = 0;
    rows.forEach((row, i) => {
      const match = (view.statuses.length === 0 || view.statuses.includes(row.dataset.status)) &&
                    (view.kinds.length === 0 || kinds[i].some((kind) => view.kinds.includes(kind))) &&
                    (text === '' || texts[i].includes(text));
      row.hidden = !match;
      classes[i].forEach((element) => {
        element.hidden = view.kinds.length > 0 && !view.kinds.includes(element.dataset.kind);
      });
      count += match ? 1 : 0;
    });
    shown.textContent = count + ' of ' + rows.length + ' plug-ins shown';
  }

  function fromControls() {
    const ticked = (list) => list.filter((box) => box.checked).map((box) => box.value);
    const view = { statuses: ticked(boxes), kinds: ticked(kindBoxes), text: search.value };
    const fields = new URLSearchParams();
    if (view.statuses.length > 0) {
      fields.set('status', view.statuses.join(','));
    }
    if (view.kinds.length > 0) {
      fields.set('kind', view.kinds.join(','));
    }
    if (view.text !== '') {
      fields.set('q', view.text);
    }
    const fragment = fields.toString();
    history.replaceState(null, '', fragment === '' ? location.pathname + location.search : '#' + fragment);
    show(view);
  }

  boxes.concat(kindBoxes).forEach((box) => box.addEventListener('change', fromControls));
  search.addEventListener('input', fromControls);
  window.addEventListener('hashchange', () => show(fromFragment()));
  show(fromFragment());
})();
)js";

}  // namespace

std::string CHtmlReportPage::NewNonce()
{
    std::random_device random;
    // Each number is padded to at least eight hexadecimal digits, so 0x2a becomes 0000002a and
    // four 32-bit numbers give 32 characters. Hexadecimal digits need no escaping, neither in the
    // policy nor in the script's attribute.
    return fmt::format("{:08x}{:08x}{:08x}{:08x}", random(), random(), random(), random());
}

// The policy comes before the style and the script because a policy given in a meta element does
// not govern what stands ahead of it. Inline styles are allowed because the page has a style
// element and the summary's bar sets widths in style attributes, which a nonce cannot cover. A new
// kind of content, such as a font or a request made by the script, would be blocked until the
// policy names it.
void CHtmlReportPage::AppendHead(std::string_view title, const std::string& nonce, std::string* html)
{
    *html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
    *html += fmt::format("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                         "style-src 'unsafe-inline'; script-src 'nonce-{}'; img-src data:; base-uri 'none'; "
                         "form-action 'none'\">\n",
                         nonce);
    *html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    CHtmlText::Append(html, title);
    *html += "</title>\n<style>";
    *html += kStyle;
    // These follow kStyle and go through fmt, hence the doubled braces. The class name comes from
    // StatusClass, as it does for the badges, so for "crashed" the rule is .st-crashed { --c:
    // #c62828; }.
    for (const auto& [status, colour] : kStatusColours) {
        *html += fmt::format(".{} {{ --c: {}; }}\n", StatusClass(NameOf(status)), colour);
    }
    *html += "</style></head><body>\n";
}

// Has to come after the summary and the table: the script runs as soon as the browser reaches it
// and looks up the rows, the checkboxes, `search` and `shown` at once, without waiting for the
// page to load. It reads each row's text a single time, folded-away parts included, and a row
// shows when it passes the status, kind and text tests together; a group with nothing ticked lets
// every row pass. Ticking or typing rewrites the fragment, and a changed fragment sets the
// controls.
void CHtmlReportPage::AppendFoot(const std::string& nonce, std::string* html)
{
    *html += fmt::format("<script nonce=\"{}\">", nonce);
    *html += kScript;
    *html += "</script>\n</body></html>\n";
}

std::string CHtmlReportPage::StatusClass(std::string_view status)
{
    // Only a to z and the hyphen pass, so the result can stand in a class attribute or a style
    // rule without escaping. "timed-out" gives "st-timed-out"; "Timed out" fails on its capital
    // and its space and gives "st-other", as does an empty text.
    bool plain = !status.empty();
    for (char c : status) {
        plain = plain && ((c >= 'a' && c <= 'z') || c == '-');
    }
    return plain ? "st-" + std::string(status) : std::string("st-other");
}

void CHtmlReportPage::AppendStatusBadge(std::string_view status, std::string* html)
{
    *html += "<span class=\"badge " + StatusClass(status) + "\">";
    // The visible text is the status as given, so one that maps to "st-other" can still be read.
    CHtmlText::Append(html, status);
    *html += "</span>";
}

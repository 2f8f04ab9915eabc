/*
 * Makes the report by reading the scan document twice: once to count, since the head and the
 * summary stand above the rows and need the totals, and once to write the rows one at a time. Make
 * runs both readings and turns stops and exceptions into false with a message; Write is Make
 * without a way to stop, followed by the commit.
 */
#include "scanner/report/CHtmlReport.h"

#include <exception>

#include <fmt/core.h>

#include "platform/COutputFile.h"
#include "scanner/document/CScanDocumentReader.h"
#include "scanner/document/CScanTally.h"
#include "scanner/document/CountText.h"
#include "scanner/report/CHtmlPluginRow.h"
#include "scanner/report/CHtmlReportPage.h"
#include "scanner/report/CHtmlScanSummary.h"

namespace {

// Ends the reading of the rows when the report is no longer wanted.
struct CStopped {};

// The first reading: the figures above the rows, and the scan's own fields.
bool Tally(const std::filesystem::path& document, CScanTally* tally, SReportScan* scan, std::string* error)
{
    // No parameters are kept, as the figures do not need them.
    CScanDocumentReader counter(0);
    return counter.Read(
        document, [tally](const SReportPlugin& plugin) { tally->Add(plugin); }, scan, error);
}

// The second reading: one row per plug-in, each written as soon as it is read.
bool WriteRows(const std::filesystem::path& document, size_t expected, COutputFile* out,
               const CHtmlReport::Stopped& stopped, std::string* error)
{
    CScanDocumentReader reader(CHtmlReport::kParametersPerInstrument);
    SReportScan again;
    size_t rows = 0;
    std::string html;
    bool read = reader.Read(
        document,
        [&](const SReportPlugin& plugin) {
            if (stopped && stopped()) {
                // The callback returns nothing, so an exception is its way out of the reading.
                // CStopped is not a std::exception, which keeps a stop apart from a failure in
                // Make.
                throw CStopped();
            }
            html.clear();
            CHtmlPluginRow::Append(plugin, &html);
            out->Append(html, error);
            ++rows;
        },
        &again, error);
    // The totals from the first reading are already in the page's head, so a second reading with
    // another number of rows, say 119 after 120, would contradict them.
    if (read && rows != expected) {
        *error = document.string() + " changed while the report was made";
        return false;
    }
    return read;
}

bool WriteReport(const std::filesystem::path& document, COutputFile* out, const CHtmlReport::Stopped& stopped,
                 std::string* error)
{
    CScanTally tally(CHtmlReport::kSlowestShown, CScanTally::ESlowest::Any);
    SReportScan scan;
    if (!Tally(document, &tally, &scan, error)) {
        return false;
    }
    // Head and foot must get the same nonce, or the browser refuses the script.
    std::string nonce = CHtmlReportPage::NewNonce();
    std::string html;
    CHtmlReportPage::AppendHead("Scan of " + CountText(tally.Total(), "plug-in"), nonce, &html);
    CHtmlScanSummary::Append(scan, tally, &html);
    CHtmlPluginRow::AppendTableStart(&html);
    out->Append(html, error);
    if ((stopped && stopped()) || !WriteRows(document, tally.Total(), out, stopped, error)) {
        return false;
    }
    html.clear();
    CHtmlPluginRow::AppendTableEnd(&html);
    CHtmlReportPage::AppendFoot(nonce, &html);
    return out->Append(html, error);
}

}  // namespace

bool CHtmlReport::Write(const std::filesystem::path& document, COutputFile* out, std::string* error)
{
    return Make(document, out, {}, error) && out->Commit(error);
}

bool CHtmlReport::Make(const std::filesystem::path& document, COutputFile* out, const Stopped& stopped,
                       std::string* error)
{
    try {
        if (WriteReport(document, out, stopped, error) && !(stopped && stopped())) {
            return true;
        }
    } catch (const CStopped&) {
    } catch (const std::exception& e) {
        *error = std::string("cannot make the report: ") + e.what();
        return false;
    }
    // Asked afresh, so a `stopped` that has once said true has to keep saying it for the message
    // to be set.
    if (stopped && stopped()) {
        *error = "the report was stopped";
    }
    return false;
}

// The report's parts on their own: the escaping of document text, the
// streaming reader of scan documents, and whole reports of small documents
// made here.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "platform/COutputFile.h"
#include "scanner/document/CScanDocument.h"
#include "scanner/document/CScanDocumentReader.h"
#include "scanner/report/CHtmlPluginRow.h"
#include "scanner/report/CHtmlReport.h"
#include "scanner/report/CHtmlText.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json Plugin(const std::string& path, const std::string& status, long long durationMs = 1)
{
    return {{"path", path},        {"kind", "legacy"},  {"status", status},
            {"exitCode", nullptr}, {"signal", nullptr}, {"durationMs", durationMs},
            {"cached", false},     {"limit", nullptr},  {"instruments", json::array()}};
}

json Document(const json& plugins)
{
    return {{"formatVersion", 2},
            {"scannerVersion", "0.2.0"},
            {"probe", "/usr/bin/zoqiinfo"},
            {"folders", {"/plugins"}},
            {"skippedFolders", json::array()},
            {"plugins", plugins},
            {"summary", {{"total", plugins.size()}}}};
}

json Instrument(const std::string& name, int parameters)
{
    json list = json::array();
    for (int i = 0; i < parameters; ++i) {
        list.push_back({{"id", 4201 + i}, {"name", "P" + std::to_string(i)}, {"unitPath", {"Voice", "Filter"}}});
    }
    return {{"name", name}, {"parameters", list}};
}

fs::path WriteDocument(const zoqtest::TempDir& dir, const std::string& text)
{
    fs::path path = dir / "scan.json";
    zoqtest::WriteFile(path, text);
    return path;
}

std::vector<SReportPlugin> ReadAll(const fs::path& document, size_t kept, SReportScan* scan, std::string* error,
                                   bool* read)
{
    std::vector<SReportPlugin> plugins;
    *read = CScanDocumentReader(kept).Read(
        document, [&](const SReportPlugin& plugin) { plugins.push_back(plugin); }, scan, error);
    return plugins;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

size_t EntriesIn(const fs::path& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The report of `document` written to `report` as the scan writes it.
bool WriteReport(const fs::path& document, const fs::path& report, std::string* error)
{
    COutputFile out;
    return out.Open(report, CScanDocument::kOutputRules, error) && CHtmlReport::Write(document, &out, error);
}

}  // namespace

TEST(HtmlText, MarkupAndControlsBecomeReferences)
{
    const std::pair<std::string, std::string> cases[] = {
        {"</script><script>x</script>", "&lt;/script&gt;&lt;script&gt;x&lt;/script&gt;"},
        {"a\"b'c&d", "a&quot;b&#39;c&amp;d"},
        {"tab\tline\nreturn\r", "tab&#9;line&#10;return&#13;"},
        {std::string("nul\0end", 7), "nul&#xFFFD;end"},
        {"\x01\x7f", "&#1;&#127;"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},  // UTF-8 stays as it is
    };
    for (const auto& [text, html] : cases) {
        EXPECT_EQ(CHtmlText::Escape(text), html) << text;
    }
}

TEST(ScanDocumentReader, HandsOverEachPluginWithItsInstrumentsCut)
{
    zoqtest::TempDir dir;
    json plugin = Plugin("/plugins/Synth.bundle", "probed", 12);
    plugin["exitCode"] = 0;
    plugin["cached"] = true;
    plugin["limit"] = "memory";
    plugin["error"] = "why";
    plugin["future"] = {{"nested", {1, 2, {{"deep", true}}}}};  // unknown fields are passed over
    plugin["instruments"] = {Instrument("Big", 5), Instrument("Small", 2)};
    json document = Document(json::array({plugin, Plugin("/plugins/x.so", "crashed")}));
    document["containment"] = {
        {"processes", "namespace"}, {"network", "none"}, {"files", "open"}, {"landlock", nullptr}};
    document["skippedFolders"] = {{{"path", "/locked"}, {"reason", "Permission denied"}}};

    SReportScan scan;
    std::string error;
    bool read = false;
    auto plugins = ReadAll(WriteDocument(dir, document.dump()), 3, &scan, &error, &read);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(plugins.size(), 2u);
    const SReportPlugin& synth = plugins[0];
    EXPECT_EQ(synth.path, "/plugins/Synth.bundle");
    EXPECT_EQ(synth.status, "probed");
    EXPECT_EQ(synth.exitCode, 0);
    EXPECT_EQ(synth.durationMs, 12);
    EXPECT_TRUE(synth.cached);
    EXPECT_EQ(synth.limit, "memory");
    EXPECT_EQ(synth.error, "why");
    ASSERT_EQ(synth.instruments.size(), 2u);
    EXPECT_EQ(synth.instruments[0].parameterCount, 5u);
    ASSERT_EQ(synth.instruments[0].parameters.size(), 3u);
    EXPECT_EQ(synth.instruments[0].parameters[2].id, 4203);
    EXPECT_EQ(synth.instruments[0].parameters[2].unitPath, (std::vector<std::string>{"Voice", "Filter"}));
    EXPECT_EQ(synth.instruments[1].parameters.size(), 2u);
    EXPECT_FALSE(plugins[1].exitCode.has_value());
    EXPECT_TRUE(plugins[1].instruments.empty());

    EXPECT_EQ(scan.formatVersion, 2);
    EXPECT_EQ(scan.scannerVersion, "0.2.0");
    EXPECT_EQ(scan.folders, std::vector<std::string>{"/plugins"});
    ASSERT_EQ(scan.skippedFolders.size(), 1u);
    EXPECT_EQ(scan.skippedFolders[0].reason, "Permission denied");
    EXPECT_EQ(scan.processes, "namespace");
    EXPECT_FALSE(scan.landlock.has_value());
}

TEST(ScanDocumentReader, RefusesWhatIsNoScanDocument)
{
    const std::string good = Plugin("/p/a.so", "probed").dump();
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not JSON", "{\"plugins\": [" + good + ","},
        {"cut short", "{\"plugins\": [" + good},
        {"an array", "[" + good + "]"},
        {"no plugins", R"({"probe": "/x"})"},
        {"plugins an object", R"({"plugins": {}})"},
        {"plugins a number", R"({"plugins": 3})"},
        {"an entry without a path", R"({"plugins": [{"status": "probed"}]})"},
        {"a path that is a number", R"({"plugins": [{"path": 1, "status": "probed"}]})"},
        {"a duration that is text", R"({"plugins": [{"path": "/a", "status": "probed", "durationMs": "1"}]})"},
        {"instruments an object", R"({"plugins": [{"path": "/a", "status": "probed", "instruments": {}}]})"},
        {"a unit that is an array", R"({"plugins": [{"path": "/a", "status": "probed", "instruments":
            [{"name": "i", "parameters": [{"id": 1, "name": "n", "unitPath": [[]]}]}]}]})"},
        {"more after the document", "{\"plugins\": []} {}"},
    };
    zoqtest::TempDir dir;
    for (const auto& [what, text] : cases) {
        SReportScan scan;
        std::string error;
        bool read = true;
        ReadAll(WriteDocument(dir, text), 10, &scan, &error, &read);
        EXPECT_FALSE(read) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
    SReportScan scan;
    std::string error;
    bool read = true;
    ReadAll(dir / "missing.json", 10, &scan, &error, &read);
    EXPECT_FALSE(read);
    EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
}

TEST(HtmlReport, EveryTextOfTheDocumentStaysText)
{
    zoqtest::TempDir dir;
    const std::string hostile = "</script><script>alert(\"x\")</script><img src=x onerror=alert(1)>";
    json plugin = Plugin("/plugins/" + hostile + ".bundle", "probed");
    plugin["error"] = hostile;
    plugin["instruments"] = {
        {{"name", hostile}, {"parameters", {{{"id", 1}, {"name", hostile}, {"unitPath", {hostile, hostile}}}}}}};
    json document = Document(json::array({plugin, Plugin("/plugins/b'\"&.so", hostile)}));
    document["folders"] = {hostile};
    document["skippedFolders"] = {{{"path", hostile}, {"reason", hostile}}};
    document["probe"] = hostile;

    std::string error;
    ASSERT_TRUE(WriteReport(WriteDocument(dir, document.dump()), dir / "report.html", &error)) << error;
    std::string html = zoqtest::ReadFile(dir / "report.html");
    EXPECT_EQ(Count(html, "<script"), 1u);
    EXPECT_EQ(Count(html, "</script"), 1u);
    EXPECT_EQ(Count(html, "<img"), 0u);
    EXPECT_EQ(Count(html, "data-plugin="), 2u);
    EXPECT_NE(html.find("data-plugin=\"/plugins/b&#39;&quot;&amp;.so\""), std::string::npos);
    EXPECT_EQ(html.find("http:"), std::string::npos);
    EXPECT_EQ(html.find("https:"), std::string::npos);
}

TEST(HtmlReport, InstrumentsAreCutAndUnitsNestedWithoutEnd)
{
    zoqtest::TempDir dir;
    json plugin = Plugin("/plugins/Big.bundle", "probed");
    plugin["instruments"] = {Instrument("Big", static_cast<int>(CHtmlReport::kParametersPerInstrument) + 7)};
    json deep = json::array();
    for (int i = 0; i < 5000; ++i) {
        deep.push_back("U" + std::to_string(i));
    }
    plugin["instruments"].push_back(
        {{"name", "Deep"}, {"parameters", {{{"id", 1}, {"name", "p"}, {"unitPath", deep}}}}});
    std::string error;
    ASSERT_TRUE(WriteReport(WriteDocument(dir, Document(json::array({plugin})).dump()), dir / "report.html", &error))
        << error;
    std::string html = zoqtest::ReadFile(dir / "report.html");
    EXPECT_EQ(Count(html, "<li class=\"param\">"), CHtmlReport::kParametersPerInstrument + 1);
    EXPECT_NE(html.find("and 7 more"), std::string::npos);
    // Big's two units once, then Deep's shown levels, the last holding the rest.
    EXPECT_EQ(Count(html, "<li class=\"unit\">"), 2 + CHtmlPluginRow::kUnitDepthShown);
    EXPECT_NE(html.find(">U31 / U32 / U33"), std::string::npos);
    EXPECT_NE(html.find("U4998 / U4999<"), std::string::npos);
}

TEST(HtmlReport, AFailureLeavesTheReportAsItWas)
{
    zoqtest::TempDir dir;
    zoqtest::WriteFile(dir / "report.html", "old");
    std::string error;
    EXPECT_FALSE(WriteReport(WriteDocument(dir, "{\"plugins\": [{\"path\": 3}]}"), dir / "report.html", &error));
    EXPECT_NE(error.find("not a scan document"), std::string::npos) << error;
    EXPECT_FALSE(WriteReport(dir / "missing.json", dir / "report.html", &error));
    EXPECT_EQ(zoqtest::ReadFile(dir / "report.html"), "old");
    EXPECT_EQ(EntriesIn(dir.path()), 2u);  // scan.json and report.html, nothing left beside them

    json document = Document(json::array({Plugin("/p/a.so", "probed")}));
    EXPECT_FALSE(WriteReport(WriteDocument(dir, document.dump()), dir / "no/folder/report.html", &error));
    EXPECT_NE(error.find("no/folder"), std::string::npos) << error;
}

TEST(HtmlReport, IntoAStreamOpenedAtTheStartOfTheScan)
{
    zoqtest::TempDir dir;
    std::string error;
    COutputFile early;
    ASSERT_TRUE(early.Open(dir / "report.html", CScanDocument::kOutputRules, &error)) << error;
    fs::path document = WriteDocument(dir, Document(json::array({Plugin("/p/a.so", "probed")})).dump());
    ASSERT_TRUE(CHtmlReport::Write(document, &early, &error)) << error;
    EXPECT_EQ(Count(zoqtest::ReadFile(dir / "report.html"), "data-plugin="), 1u);
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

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

// Builds the smallest plug-in entry the tests need. Tests then overwrite or add fields by key, so
// `error`, `output`, `classes` and `description` are absent until a test sets them, while
// `exitCode`, `signal` and `limit` are present but null.
json Plugin(const std::string& path, const std::string& status, long long durationMs = 1)
{
    // The json library turns a list of pairs that start with a string into an object. An empty
    // list has to be spelled json::array(), because bare braces would not give an array.
    return {{"path", path},        {"kind", "legacy"},  {"status", status},
            {"exitCode", nullptr}, {"signal", nullptr}, {"durationMs", durationMs},
            {"cached", false},     {"limit", nullptr},  {"instruments", json::array()}};
}

// Wraps the plug-in entries in the fields around them. `plugins` has to be an array already, since
// its size becomes the summary's total; tests replace the other fields by key afterwards.
json Document(const json& plugins)
{
    return {{"formatVersion", 3},
            {"scannerVersion", "0.2.0"},
            {"probe", "/usr/bin/zoqiinfo"},
            {"folders", {"/plugins"}},
            {"skippedFolders", json::array()},
            {"plugins", plugins},
            {"summary", {{"total", plugins.size()}}}};
}

// Makes an instrument whose parameters all sit in the unit Voice / Filter. Tests that need a bare
// parameter list, for a class or a description, take the "parameters" field of the result.
json Instrument(const std::string& name, int parameters)
{
    json list = json::array();
    for (int i = 0; i < parameters; ++i) {
        // The ids run on from 4201 and the names from P0, so a parameter's position can be told
        // from either: the third one, i = 2, has the id 4203 and the name P2.
        list.push_back({{"id", 4201 + i}, {"name", "P" + std::to_string(i)}, {"unitPath", {"Voice", "Filter"}}});
    }
    return {{"name", name}, {"parameters", list}};
}

// Makes a class entry of a component module. Passing null for `parameters` stands for a class
// whose parameters were not read; a failed class gets its `failure` object from the test
// afterwards. A one-digit `index` keeps the id at eight characters, such as 5A4F0000.
json Class(int index, const std::string& name, bool instrument, const json& parameters)
{
    return {{"index", index},
            {"id", "5A4F000" + std::to_string(index)},
            {"category", "Audio Module Class"},
            {"subCategories", instrument ? "Instrument|Synth" : "Fx"},
            {"name", name},
            {"instrument", instrument},
            {"parameters", parameters},
            {"failure", nullptr}};
}

// Uses one fixed name, so a second document written to the same folder takes the place of the
// first and the entry counts made with EntriesIn do not grow.
fs::path WriteDocument(const zoqtest::TempDir& dir, const std::string& text)
{
    fs::path path = dir / "scan.json";
    zoqtest::WriteFile(path, text);
    return path;
}

// Runs the reader over a file and gathers what its callback hands over, copying each plug-in into
// the vector. `kept` is how many parameters of an instrument or class are retained. The reader's
// success goes to `read` and not to the return value, so check that first: after a failure the
// vector holds whatever was handed over before it.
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
    // The search moves on by one character, not by the length of `part`, so overlapping matches
    // count too: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

size_t EntriesIn(const fs::path& folder)
{
    // Counts direct entries, hidden ones included, and does not look into subfolders. A temporary
    // file left beside a report would therefore raise the number.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The report of `document` written to `report` as the scan writes it.
bool WriteReport(const fs::path& document, const fs::path& report, std::string* error)
{
    // When the output cannot be opened, Write is not called and `error` keeps the reason Open
    // gave.
    COutputFile out;
    return out.Open(report, CScanDocument::kOutputRules, error) && CHtmlReport::Write(document, &out, error);
}

}  // namespace

TEST(HtmlText, MarkupAndControlsBecomeReferences)
{
    // The string with a NUL is built with its length, 7, because a plain literal would end at the
    // NUL. Its expected result is the replacement character, as HTML has no valid reference to
    // character 0. The UTF-8 literals are split before the "e" because that letter is a
    // hexadecimal digit and would be read as part of the \x9f escape.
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

// Reads with a limit of 3 parameters for each instrument and checks that known fields arrive while
// unknown ones, put in at several levels, do no harm.
TEST(ScanDocumentReader, HandsOverEachPluginWithItsInstrumentsCut)
{
    zoqtest::TempDir dir;
    json plugin = Plugin("/plugins/Synth.bundle", "probed", 12);
    plugin["exitCode"] = 0;
    plugin["cached"] = true;
    plugin["limit"] = "memory";
    plugin["error"] = "why";
    plugin["future"] = {{"nested", {1, 2, {{"deep", true}}}}};  // unknown fields are passed over
    // With 3 kept, Big is over the limit with its 5 parameters and Small is under it with 2, so
    // both sides of the cut are covered.
    plugin["instruments"] = {Instrument("Big", 5), Instrument("Small", 2)};
    json document = Document(json::array({plugin, Plugin("/plugins/x.so", "crashed")}));
    document["containment"] = {{"processes", "namespace"},
                               {"network", "none"},
                               {"files", "open"},
                               {"landlock", nullptr},
                               {"syscalls", "filtered"}};
    // The outer braces are the list, the next pair the one entry in it, and the innermost its
    // fields. The field `later` checks that unknown fields are passed over inside these entries as
    // well, here with an array as the value.
    document["skippedFolders"] = {{{"path", "/locked"}, {"reason", "Permission denied"}, {"later", {1}}}};
    document["containment"]["later"] = {{"x", 1}};
    document["excluded"] = {{{"pattern", "*/old"}, {"plugins", 2}, {"folders", 1}, {"later", {1}}}};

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
    // The count is that of the document, 5, although no more than 3 parameters were kept. The
    // report needs it to say how many it leaves out.
    EXPECT_EQ(synth.instruments[0].parameterCount, 5u);
    ASSERT_EQ(synth.instruments[0].parameters.size(), 3u);
    // The last one kept is 4201 + 2, which shows that the cut keeps the first parameters, in their
    // order.
    EXPECT_EQ(synth.instruments[0].parameters[2].id, 4203);
    EXPECT_EQ(synth.instruments[0].parameters[2].unitPath, (std::vector<std::string>{"Voice", "Filter"}));
    EXPECT_EQ(synth.instruments[1].parameters.size(), 2u);
    // A null exit code arrives as an empty optional, which keeps it apart from the 0 of the first
    // plug-in.
    EXPECT_FALSE(plugins[1].exitCode.has_value());
    EXPECT_TRUE(plugins[1].instruments.empty());

    EXPECT_EQ(scan.formatVersion, 3);
    EXPECT_EQ(scan.scannerVersion, "0.2.0");
    EXPECT_EQ(scan.folders, std::vector<std::string>{"/plugins"});
    ASSERT_EQ(scan.skippedFolders.size(), 1u);
    EXPECT_EQ(scan.skippedFolders[0].reason, "Permission denied");
    ASSERT_EQ(scan.excluded.size(), 1u);
    EXPECT_EQ(scan.excluded[0].pattern, "*/old");
    EXPECT_EQ(scan.excluded[0].plugins, 2u);
    EXPECT_EQ(scan.excluded[0].folders, 1u);
    EXPECT_EQ(scan.processes, "namespace");
    // Null in the containment also becomes an empty optional, while the fields beside it hold
    // text.
    EXPECT_FALSE(scan.landlock.has_value());
    EXPECT_EQ(scan.syscalls, "filtered");
}

// A component module's classes and a legacy plug-in's description, each cut
// as an instrument is, a class whose parameters were not read or failed,
// and the end of the probe's output.
TEST(ScanDocumentReader, HandsOverEachClassAndTheProbesOutput)
{
    zoqtest::TempDir dir;
    json module = Plugin("/plugins/Module.zoq3", "probed");
    module["kind"] = "component";
    module["output"] = {{"stdout", "out\n"}, {"stderr", "err\n"}, {"later", 1}};
    // Covers a class with more parameters than are kept, one whose parameters are null, and one
    // that fails. The failure is set below, since Class() leaves it null.
    module["classes"] = {Class(0, "Synth", true, Instrument("x", 5)["parameters"]),
                         Class(1, "\u00c9cho", false, nullptr), Class(2, "Broken", false, nullptr)};
    module["classes"][2]["failure"] = {{"step", "controller"}, {"error", "no edit controller"}};
    json legacy = Plugin("/plugins/Tape.bundle", "not-instrument");
    // A legacy plug-in has a single description instead of a list of classes. The reader hands it
    // over as the one entry of `classes`, marked `legacy`, so code that uses the result has one
    // list to go through.
    legacy["description"] = {{"category", 1},
                             {"name", "Tape"},
                             {"instrument", false},
                             {"parameters", Instrument("x", 2)["parameters"]},
                             {"failure", nullptr}};
    json nothing = Plugin("/plugins/Gone.bundle", "cannot-load");
    // A description that is null counts as none and must not turn into an empty class.
    nothing["description"] = nullptr;

    SReportScan scan;
    std::string error;
    bool read = false;
    auto plugins =
        ReadAll(WriteDocument(dir, Document(json::array({module, legacy, nothing})).dump()), 3, &scan, &error, &read);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(plugins.size(), 3u);
    EXPECT_EQ(plugins[0].standardOutput, "out\n");
    EXPECT_EQ(plugins[0].standardError, "err\n");
    const auto& classes = plugins[0].classes;
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].name, "Synth");
    EXPECT_EQ(classes[0].id, "5A4F0000");
    EXPECT_EQ(classes[0].subCategories, "Instrument|Synth");
    EXPECT_TRUE(classes[0].instrument);
    EXPECT_TRUE(classes[0].read);
    // Same rule as for instruments: the count tells all 5 parameters, the list holds the first 3.
    EXPECT_EQ(classes[0].parameterCount, 5u);
    ASSERT_EQ(classes[0].parameters.size(), 3u);
    EXPECT_EQ(classes[0].parameters[2].unitPath, (std::vector<std::string>{"Voice", "Filter"}));
    EXPECT_EQ(classes[1].name, "\u00c9cho");
    EXPECT_FALSE(classes[1].read);
    EXPECT_EQ(classes[2].failureStep, "controller");
    EXPECT_EQ(classes[2].failure, "no edit controller");
    EXPECT_FALSE(classes[0].legacy);
    // Three classes give two kinds, since a kind that occurs more than once is named once: Synth
    // is an instrument, the other two are not.
    EXPECT_EQ(plugins[0].Kinds(), (std::vector<std::string_view>{"instrument", "other"}));

    ASSERT_EQ(plugins[1].classes.size(), 1u);
    EXPECT_TRUE(plugins[1].classes[0].legacy);
    // The document gives the category as the number 1, while a component class has text there;
    // both end up as text in the same field.
    EXPECT_EQ(plugins[1].classes[0].category, "1");
    EXPECT_EQ(plugins[1].classes[0].parameterCount, 2u);
    EXPECT_TRUE(plugins[2].classes.empty());
    EXPECT_TRUE(plugins[2].Kinds().empty());
}

// Covers broken JSON, a document of the wrong shape, and known fields with a value of the wrong
// type. The last differ from unknown fields, which may hold anything.
TEST(ScanDocumentReader, RefusesWhatIsNoScanDocument)
{
    // A valid entry, so that the documents built around it are refused for their own shape and not
    // for the plug-in inside.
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
        {"classes an object", R"({"plugins": [{"path": "/a", "status": "probed", "classes": {}}]})"},
        {"a class that is a string", R"({"plugins": [{"path": "/a", "status": "probed", "classes": ["x"]}]})"},
        {"an instrument flag that is text", R"({"plugins": [{"path": "/a", "status": "probed", "classes":
            [{"name": "c", "instrument": "yes"}]}]})"},
        {"a description that is a list", R"({"plugins": [{"path": "/a", "status": "probed", "description": []}]})"},
        {"an output that is text", R"({"plugins": [{"path": "/a", "status": "probed", "output": "x"}]})"},
        {"instruments a number", R"({"plugins": [{"path": "/a", "status": "probed", "instruments": 3}]})"},
        {"a description that is text", R"({"plugins": [{"path": "/a", "status": "probed", "description": "x"}]})"},
    };
    zoqtest::TempDir dir;
    for (const auto& [what, text] : cases) {
        SReportScan scan;
        std::string error;
        bool read = true;
        // The plug-ins returned are ignored on purpose: the reader streams, so some may have been
        // handed over before the fault was met. What counts is that the whole read fails and gives
        // a reason.
        ReadAll(WriteDocument(dir, text), 10, &scan, &error, &read);
        EXPECT_FALSE(read) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
    SReportScan scan;
    std::string error;
    bool read = true;
    // A file that cannot be opened has to be named in the error.
    ReadAll(dir / "missing.json", 10, &scan, &error, &read);
    EXPECT_FALSE(read);
    EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
}

// Puts the same markup into the text fields of the document, from paths and statuses to units,
// class ids, folders and patterns, and then counts tags in the finished page. A new text field
// shown by the report belongs in this test too.
TEST(HtmlReport, EveryTextOfTheDocumentStaysText)
{
    zoqtest::TempDir dir;
    // Closes a script, opens another, carries double quotes that could end an attribute, and adds
    // an image with an event handler.
    const std::string hostile = "</script><script>alert(\"x\")</script><img src=x onerror=alert(1)>";
    json plugin = Plugin("/plugins/" + hostile + ".bundle", "probed");
    plugin["error"] = hostile;
    plugin["instruments"] = {
        {{"name", hostile}, {"parameters", {{{"id", 1}, {"name", hostile}, {"unitPath", {hostile, hostile}}}}}}};
    plugin["output"] = {{"stdout", hostile}, {"stderr", hostile}};
    json module = Plugin("/plugins/m.zoq3", "probed");
    module["kind"] = "component";
    // A class name that would end the page's script, with letters beyond ASCII.
    const std::string named = "\xc3\x89"
                              "cho </script><b>x</b> \xe2\x99\xaa";
    module["classes"] = {Class(0, named, false, {{{"id", 1}, {"name", hostile}, {"unitPath", {hostile}}}})};
    // Replaces what Class() filled in, as these two fields are not among its arguments.
    module["classes"][0]["subCategories"] = hostile;
    module["classes"][0]["id"] = hostile;
    module["classes"].push_back(Class(1, hostile, true, nullptr));
    module["classes"][1]["failure"] = {{"step", hostile}, {"error", hostile}};
    // This path tests both kinds of quote and the ampersand, since a path is also written into an
    // attribute. The markup stands in the status here.
    json document = Document(json::array({plugin, Plugin("/plugins/b'\"&.so", hostile), module}));
    document["folders"] = {hostile};
    document["skippedFolders"] = {{{"path", hostile}, {"reason", hostile}}};
    document["excluded"] = {{{"pattern", hostile}, {"plugins", 1}, {"folders", 0}}};
    document["probe"] = hostile;

    std::string error;
    ASSERT_TRUE(WriteReport(WriteDocument(dir, document.dump()), dir / "report.html", &error)) << error;
    std::string html = zoqtest::ReadFile(dir / "report.html");
    // One opening and one closing tag are the page's own script. The two counts do not disturb
    // each other, because "<script" does not occur within "</script".
    EXPECT_EQ(Count(html, "<script"), 1u);
    EXPECT_EQ(Count(html, "</script"), 1u);
    EXPECT_EQ(Count(html, "<img"), 0u);
    EXPECT_EQ(Count(html, "<b>x"), 0u);
    // All three rows have to be there, otherwise the counts above could be met by leaving out the
    // plug-ins that carry the markup.
    EXPECT_EQ(Count(html, "data-plugin="), 3u);
    // Shown as the plug-in wrote it, its markup as text.
    EXPECT_NE(html.find("\xc3\x89"
                        "cho &lt;/script&gt;&lt;b&gt;x&lt;/b&gt; \xe2\x99\xaa"),
              std::string::npos);
    EXPECT_NE(html.find("data-plugin=\"/plugins/b&#39;&quot;&amp;.so\""), std::string::npos);
    // Also checks the wording of the numbers: singular for 1, plural for 0.
    EXPECT_NE(html.find("</code> <span class=\"muted\">1 plug-in, 0 folders</span>"), std::string::npos);
    // The page must not refer to anything on the network. No text in this document contains an
    // address, so a match could come from the page itself alone.
    EXPECT_EQ(html.find("http:"), std::string::npos);
    EXPECT_EQ(html.find("https:"), std::string::npos);
}

// Two limits of the page: the number of parameters listed for an instrument, and the depth to
// which units are nested.
TEST(HtmlReport, InstrumentsAreCutAndUnitsNestedWithoutEnd)
{
    zoqtest::TempDir dir;
    json plugin = Plugin("/plugins/Big.bundle", "probed");
    // Seven above the limit, which is the number the page has to give as left out.
    plugin["instruments"] = {Instrument("Big", static_cast<int>(CHtmlReport::kParametersPerInstrument) + 7)};
    json deep = json::array();
    // One parameter, 5000 units deep. Nesting a list for each of them would make a page of absurd
    // depth.
    for (int i = 0; i < 5000; ++i) {
        deep.push_back("U" + std::to_string(i));
    }
    // Although the braces hold two elements, this appends one object, because the target is an
    // array and both elements are pairs that start with a string.
    plugin["instruments"].push_back(
        {{"name", "Deep"}, {"parameters", {{{"id", 1}, {"name", "p"}, {"unitPath", deep}}}}});
    std::string error;
    ASSERT_TRUE(WriteReport(WriteDocument(dir, Document(json::array({plugin})).dump()), dir / "report.html", &error))
        << error;
    std::string html = zoqtest::ReadFile(dir / "report.html");
    // Big fills its limit and Deep adds its single parameter.
    EXPECT_EQ(Count(html, "<li class=\"param\">"), CHtmlReport::kParametersPerInstrument + 1);
    EXPECT_NE(html.find("and 7 more"), std::string::npos);
    // Big's two units once, then Deep's shown levels, the last holding the rest.
    EXPECT_EQ(Count(html, "<li class=\"unit\">"), 2 + CHtmlPluginRow::kUnitDepthShown);
    // U0 to U30 have a level each, and the 32nd, which starts at U31, joins the remaining names
    // with slashes.
    EXPECT_NE(html.find(">U31 / U32 / U33"), std::string::npos);
    // The tag right after U4999, the last of the 5000, shows that the joined names are written out
    // to the end.
    EXPECT_NE(html.find("U4998 / U4999<"), std::string::npos);
}

// Every class shows, effects and other categories too, each with its kind
// for the page's filter; a class not read or failed says so; a plug-in
// described by nothing shows its info file's instruments; the output of the
// probe stands in the reason's column.
TEST(HtmlReport, EveryClassShowsWithItsKind)
{
    zoqtest::TempDir dir;
    json module = Plugin("/plugins/Module.zoq3", "probed");
    module["kind"] = "component";
    // The module has both an instrument list and classes, with different names, so the page tells
    // which of the two was used.
    module["instruments"] = {Instrument("Synth cleaned", 2)};
    module["classes"] = {Class(0, "Synth", true, Instrument("x", 2)["parameters"]),
                         Class(1, "Delay", false, Instrument("x", 1)["parameters"]), Class(2, "Editor", false, nullptr),
                         Class(3, "Broken", false, nullptr)};
    module["classes"][2]["category"] = "Component Controller Class";
    module["classes"][3]["failure"] = {{"step", "controller"}, {"error", "no edit controller"}};
    json tape = Plugin("/plugins/Tape.bundle", "not-instrument");
    tape["description"] = {
        {"category", 1}, {"name", "Tape"}, {"instrument", false}, {"parameters", json::array()}, {"failure", nullptr}};
    tape["output"] = {{"stdout", ""}, {"stderr", "zoqiinfo: not an instrument\nsecond line"}};
    // Has neither classes nor a description, so its instruments are what the page has to show.
    json fixed = Plugin("/plugins/Aurelia.bundle", "probed");
    fixed["instruments"] = {Instrument("Aurelia", 1)};
    std::string error;
    fs::path document = WriteDocument(dir, Document(json::array({module, tape, fixed})).dump());
    ASSERT_TRUE(WriteReport(document, dir / "report.html", &error)) << error;
    std::string html = zoqtest::ReadFile(dir / "report.html");

    EXPECT_EQ(Count(html, "<details class=\"class\" data-kind=\"instrument\">"), 1u);
    // Delay, Editor, Broken and Tape. Aurelia is in neither of the two counts, as its instrument
    // comes from the `instruments` list and not from a class.
    EXPECT_EQ(Count(html, "<details class=\"class\" data-kind=\"other\">"), 4u);
    EXPECT_NE(html.find("data-plugin=\"/plugins/Module.zoq3\" data-status=\"probed\" data-kinds=\"instrument other\""),
              std::string::npos);
    EXPECT_NE(html.find("data-plugin=\"/plugins/Tape.bundle\" data-status=\"not-instrument\" data-kinds=\"other\""),
              std::string::npos);
    // Without any class the row still gets the kind instrument, otherwise the page's filter would
    // lose this plug-in.
    EXPECT_NE(html.find("data-plugin=\"/plugins/Aurelia.bundle\" data-status=\"probed\" data-kinds=\"instrument\""),
              std::string::npos);
    EXPECT_EQ(html.find("Synth cleaned"), std::string::npos);  // the class shows the instrument
    EXPECT_NE(html.find(">Aurelia <span class=\"muted\">(1 parameter)"), std::string::npos);
    EXPECT_NE(html.find("(parameters not read)"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"failure\">controller: no edit controller</p>"), std::string::npos);
    EXPECT_NE(html.find("category 1"), std::string::npos);
    EXPECT_NE(html.find("<pre>zoqiinfo: not an instrument&#10;second line</pre>"), std::string::npos);
    // Two of Synth, one of Delay and one of Aurelia. The two parameters under "Synth cleaned" must
    // not be added to them.
    EXPECT_EQ(Count(html, "<li class=\"param\">"), 2u + 1u + 1u);
    // The filter by kind, with the count of plug-ins that have a class of each.
    EXPECT_NE(html.find("name=\"kind\" value=\"instrument\"> instrument <span class=\"n\">2</span>"),
              std::string::npos);
    // The filter counts plug-ins, not classes: the four other classes belong to Module and Tape,
    // which makes 2. Module has both kinds and is therefore counted under each.
    EXPECT_NE(html.find("name=\"kind\" value=\"other\"> other <span class=\"n\">2</span>"), std::string::npos);
}

// Tries three failures: a document that is refused, one that is missing, and a report whose folder
// does not exist.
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

    // A valid document this time, so the missing folder of the report is the one reason left to
    // fail.
    json document = Document(json::array({Plugin("/p/a.so", "probed")}));
    EXPECT_FALSE(WriteReport(WriteDocument(dir, document.dump()), dir / "no/folder/report.html", &error));
    EXPECT_NE(error.find("no/folder"), std::string::npos) << error;
}

// The output is opened before the document exists, as in a scan that opens its report first and
// writes it last. Write puts the report in place by itself; there is no Commit here, unlike after
// Make.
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

// Make fills the output without touching the file at its destination. The caller then decides:
// Commit puts the new report in place, Abandon drops it.
TEST(HtmlReport, AReportStoppedBetweenItsRowsLeavesTheOldOneInPlace)
{
    zoqtest::TempDir dir;
    zoqtest::WriteFile(dir / "report.html", "old");
    fs::path document = WriteDocument(
        dir,
        Document(json::array({Plugin("/p/a.so", "probed"), Plugin("/p/b.so", "crashed"), Plugin("/p/c.so", "probed")}))
            .dump());
    // Stopped before anything, and after a row.
    for (int asked : {0, 2}) {
        SCOPED_TRACE(asked);
        std::string error;
        COutputFile out;
        ASSERT_TRUE(out.Open(dir / "report.html", CScanDocument::kOutputRules, &error)) << error;
        int calls = 0;
        // The callback answers true from call number asked + 1 on. With 0 the very first call
        // stops the work; with 2 the first two calls let it go on and the third stops it.
        EXPECT_FALSE(CHtmlReport::Make(
            document, &out, [&] { return calls++ >= asked; }, &error));
        EXPECT_NE(error.find("stopped"), std::string::npos) << error;
        // Abandon has to come before the count below, which expects the unfinished output to be
        // gone while `out` still exists.
        out.Abandon();
        EXPECT_EQ(zoqtest::ReadFile(dir / "report.html"), "old");
        EXPECT_EQ(EntriesIn(dir.path()), 2u);  // the document and the old report
    }
    std::string error;
    COutputFile out;
    ASSERT_TRUE(out.Open(dir / "report.html", CScanDocument::kOutputRules, &error)) << error;
    ASSERT_TRUE(CHtmlReport::Make(
        document, &out, [] { return false; }, &error))
        << error;
    EXPECT_EQ(zoqtest::ReadFile(dir / "report.html"), "old");  // made, not yet in place
    ASSERT_TRUE(out.Commit(&error)) << error;
    // All three rows are there after Commit, so the earlier stopped attempts left nothing behind
    // that affects a later report.
    EXPECT_EQ(Count(zoqtest::ReadFile(dir / "report.html"), "data-plugin="), 3u);
}

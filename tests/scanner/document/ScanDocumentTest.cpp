// The scan's document: entries come out in their order whatever order they
// are added in, cached or probed, an entry of millions of parameters is
// streamed from its info text and its description, each entry carries its
// classes (or legacy description) and the probe's output as they were
// written, one that cannot be written costs its entry only, and the output
// appears whole or not at all.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "scanner/document/CScanDocument.h"
#include "scanner/document/CScanTally.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Gives each index its own path, the same whether cached or not, so an expected path can be
// rebuilt from the index alone. A cached result is Listed with exit code 1 and no info text; a
// fresh one is Probed with exit code 0 and one instrument.
SProbeResult ResultFor(size_t index, bool cached)
{
    SProbeResult result;
    result.path = "/plugins/" + std::to_string(index) + ".bundle";
    result.status = cached ? EProbeStatus::Listed : EProbeStatus::Probed;
    result.exitCode = cached ? 1 : 0;
    result.cached = cached;
    if (!cached) {
        // Read line by line: 1 instrument, its name Synth, 1 parameter, then that parameter's id
        // 4201, its name Cutoff, 2 units and their names, outermost first. The document turns the
        // last two into the unitPath ["Voice", "Filter"].
        result.info = "1\nSynth\n1\n4201\nCutoff\n2\nVoice\nFilter\n";
    }
    return result;
}

// The info text of one instrument with `count` parameters, numbered from 0.
std::string ManyParameters(int count)
{
    // For a count of 2 the whole text is "1\nLarge\n2\n0\nParam 0\n1\nBank\n1\nParam
    // 1\n1\nBank\n". The count in the third line has to match the parameters that follow, or the
    // result cannot be written.
    std::string info = "1\nLarge\n" + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) {
        info += std::to_string(i) + "\nParam " + std::to_string(i) + "\n1\nBank\n";
    }
    return info;
}

// The description of a module of one class of `count` parameters.
std::string ManyDescribed(int count)
{
    // Three lines of JSON: the kind of module, its class 0, and the parameters of class 0. The
    // list stays open here and the end of the function closes it.
    std::string text = "{\"description\":1,\"kind\":\"component\"}\n{\"class\":0,\"id\":\"A\",\"category\":\"c\","
                       "\"subCategories\":\"\",\"name\":\"Large\",\"instrument\":true}\n{\"parameters\":0,\"list\":[";
    for (int i = 0; i < count; ++i) {
        // The comma goes before each parameter but the first, so the list has none at its end and
        // a count of 0 still gives a valid empty list. Ids and names match those of
        // ManyParameters, which lets the two be compared.
        text += (i > 0 ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + ",\"name\":\"Param " + std::to_string(i) +
                "\",\"units\":[\"Bank\"]}";
    }
    return text + "]}\n";
}

// Writes a document of the results `results`, added last to first, into
// `output`; answers what Finish answered, with its error in `error`.
bool WriteBackwards(const fs::path& output, const std::vector<SProbeResult>& results, std::string* error)
{
    CScanDocument document;
    if (!document.Open(output.string(), error)) {
        return false;
    }
    // The number of entries is fixed before the first is added; Finish holds the document to it.
    document.Begin({"/bin/probe", {"/plugins"}, {}, {}}, results.size());
    CScanTally summary(0, CScanTally::ESlowest::ProbedNow);
    // The test looks at the index before lowering it, so 3 results are added as 2, 1, 0 and none
    // at all as nothing. A condition of index >= 0 would hold forever, since size_t has no
    // negative values.
    for (size_t index = results.size(); index-- > 0;) {
        summary.Add(results[index]);
        document.Add(index, results[index]);
    }
    return document.Finish(summary, error);
}

TEST(ScanDocument, EntriesComeOutInOrderWhateverOrderTheyAreAddedIn)
{
    zoqtest::TempDir dir;
    fs::path output = dir / "results.json";
    // The old text stands in for an earlier scan's output, so that a write made too soon would
    // show.
    zoqtest::WriteFile(output, "old results");
    // Indexes 0, 2, 3 and 6 are cached and 1, 4 and 5 are fresh, hence the 4 cached and 4 listed
    // of 7 in the summary below.
    const std::vector<bool> cached = {true, false, true, true, false, false, true};

    CScanDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(output.string(), &error)) << error;
    // A rename can replace a file in one step only within one file system, so the temporary file
    // has to be next to the output.
    EXPECT_EQ(document.TemporaryPath().parent_path(), output.parent_path());
    document.Begin({"/bin/probe", {"/plugins"}, {}, {}}, cached.size());
    // As a scan adds them: the cached ones from the lookups, then the probed
    // ones as their probes end, here backwards.
    CScanTally summary(0, CScanTally::ESlowest::ProbedNow);
    // Entry 1 comes last, so all those after it are handed over before their turn.
    for (size_t index : {0, 2, 3, 6, 5, 4, 1}) {
        const SProbeResult result = ResultFor(index, cached[index]);
        summary.Add(result);
        document.Add(index, result);
    }
    // Every entry has been added by now, yet nothing may show in the output before Finish.
    EXPECT_EQ(zoqtest::ReadFile(output), "old results");
    // The path is kept from before Finish, to see afterwards that no temporary file stays behind.
    const fs::path temporary = document.TemporaryPath();
    ASSERT_TRUE(document.Finish(summary, &error)) << error;
    EXPECT_FALSE(fs::exists(temporary));

    json read = json::parse(zoqtest::ReadFile(output));
    EXPECT_EQ(read["formatVersion"], CScanDocument::kFormatVersion);
    EXPECT_EQ(read["probe"], "/bin/probe");
    // With no folder skipped the list is still there, empty rather than null or left out.
    EXPECT_EQ(read["skippedFolders"], json::array());
    ASSERT_EQ(read["plugins"].size(), cached.size());
    for (size_t index = 0; index < cached.size(); ++index) {
        // Only the path is compared here, and ResultFor makes it from the index alone, so passing
        // false fits the cached entries too.
        EXPECT_EQ(read["plugins"][index]["path"], ResultFor(index, false).path);
        EXPECT_EQ(read["plugins"][index]["cached"], cached[index]);
    }
    // Entry 1 is a fresh one; the cached ones have no info text and so no instrument to look into.
    EXPECT_EQ(read["plugins"][1]["instruments"][0]["parameters"][0]["unitPath"], json({"Voice", "Filter"}));
    EXPECT_EQ(read["summary"]["total"], 7);
    EXPECT_EQ(read["summary"]["cached"], 4);
    EXPECT_EQ(read["summary"]["byStatus"]["listed"], 4);
}

TEST(ScanDocument, AnIncompleteOrUnwritableDocumentLeavesTheOutputAsItWas)
{
    zoqtest::TempDir dir;
    fs::path output = dir / "results.json";
    zoqtest::WriteFile(output, "old results");
    CScanDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(output.string(), &error));
    fs::path temporary = document.TemporaryPath();
    // Two entries are announced and only index 1 is added, so entry 0 is still owed when Finish is
    // called.
    document.Begin({"/bin/probe", {}, {}, {}}, 2);
    document.Add(1, ResultFor(1, false));
    CScanTally summary(0, CScanTally::ESlowest::ProbedNow);
    EXPECT_FALSE(document.Finish(summary, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(zoqtest::ReadFile(output), "old results");
    // A failed Finish removes its temporary file as well as sparing the output.
    EXPECT_FALSE(fs::exists(temporary));

    CScanDocument nowhere;
    // A missing folder is already an error at Open, before any result has been gathered, and the
    // message names the folder.
    EXPECT_FALSE(nowhere.Open((dir / "no/such/folder/results.json").string(), &error));
    EXPECT_NE(error.find((dir / "no/such/folder").string()), std::string::npos) << error;
}

TEST(ScanDocument, StrayBytesOfAPathAreWrittenAsReplacementCharacters)
{
    zoqtest::TempDir dir;
    fs::path output = dir / "results.json";
    CScanDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(output.string(), &error));
    // Neither byte is valid UTF-8 where it stands: 0xFF never occurs in it, and 0xE9 opens a
    // sequence of three bytes that the letter after it does not continue. Each such byte becomes
    // one U+FFFD, and the text around it stays.
    document.Begin({"/bin/pr\xFFobe", {"/plug\xE9ins"}, {{"/plug\xE9ins/locked", "Permission denied"}}, {}}, 1);
    SProbeResult result = ResultFor(0, false);
    // The literal is split after \xE9 because c and e are hexadecimal digits, which the compiler
    // would otherwise read as part of the escape.
    result.path = "/plug\xE9ins/Pi\xE9"
                  "ces.bundle";
    document.Add(0, result);
    CScanTally summary(0, CScanTally::ESlowest::ProbedNow);
    ASSERT_TRUE(document.Finish(summary, &error)) << error;
    // The parser throws on invalid UTF-8, so a stray byte anywhere in the document would already
    // fail here.
    json read = json::parse(zoqtest::ReadFile(output));
    EXPECT_EQ(read["probe"], "/bin/pr\uFFFDobe");
    EXPECT_EQ(read["folders"][0], "/plug\uFFFDins");
    EXPECT_EQ(read["skippedFolders"],
              json::parse(R"([{"path": "/plug\uFFFDins/locked", "reason": "Permission denied"}])"));
    EXPECT_EQ(read["plugins"][0]["path"], "/plug\uFFFDins/Pi\uFFFD"
                                          "ces.bundle");
}

TEST(ScanDocument, AnEntryOfManyParametersIsStreamedWholeFromItsInfoText)
{
    zoqtest::TempDir dir;
    constexpr int kCount = 200000;  // several megabytes of JSON
    // The large entry sits between two small ones, which shows whether streaming it disturbs its
    // neighbours.
    std::vector<SProbeResult> results = {ResultFor(0, false), ResultFor(1, false), ResultFor(2, false)};
    results[1].info = ManyParameters(kCount);
    // Being a Component makes the entry carry classes, so its parameters are written twice: from
    // the info text under instruments and from the description under classes.
    results[1].kind = EPluginKind::Component;
    results[1].description = ManyDescribed(kCount);
    std::string error;
    ASSERT_TRUE(WriteBackwards(dir / "results.json", results, &error)) << error;

    json read = json::parse(zoqtest::ReadFile(dir / "results.json"));
    ASSERT_EQ(read["plugins"].size(), 3u);
    const json& instruments = read["plugins"][1]["instruments"];
    ASSERT_EQ(instruments.size(), 1u);
    EXPECT_EQ(instruments[0]["name"], "Large");
    const json& parameters = instruments[0]["parameters"];
    ASSERT_EQ(parameters.size(), static_cast<size_t>(kCount));
    // The first two, the middle one (100000) and the last (199999) are compared in full; the size
    // above covers the number of the others.
    for (int i : {0, 1, kCount / 2, kCount - 1}) {
        EXPECT_EQ(parameters[i], json::parse(R"({"id": )" + std::to_string(i) + R"(, "name": "Param )" +
                                             std::to_string(i) + R"(", "unitPath": ["Bank"]})"));
    }
    EXPECT_EQ(read["plugins"][2]["instruments"][0]["name"], "Synth");
    const json& described = read["plugins"][1]["classes"];
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(described[0]["parameters"].size(), static_cast<size_t>(kCount));
    // The description says "units" where the document says "unitPath", so equal parameters mean
    // that both sources end up in the same form.
    EXPECT_EQ(described[0]["parameters"][kCount - 1], parameters[kCount - 1]);
}

// The probe's description of a module of an instrument, an effect read
// after the result, a class of another category and an effect that failed,
// names beyond ASCII and markup among them.
const std::string kModule =
    "{\"description\":1,\"kind\":\"component\"}\n{\"step\":\"classes\"}\n"
    "{\"class\":0,\"id\":\"5A4F0001\",\"category\":\"Audio Module Class\",\"subCategories\":\"Instrument|Synth\","
    "\"name\":\"Synth\",\"instrument\":true}\n"
    "{\"class\":1,\"id\":\"5A4F0002\",\"category\":\"Audio Module Class\",\"subCategories\":\"Fx\","
    "\"name\":\"\xc3\x89"
    "cho </script> \xef\xbf\xbd\",\"instrument\":false}\n"
    "{\"class\":2,\"id\":\"5A4F0003\",\"category\":\"Component Controller Class\",\"subCategories\":\"\","
    "\"name\":\"Editor\",\"instrument\":false}\n"
    "{\"class\":3,\"id\":\"5A4F0004\",\"category\":\"Audio Module Class\",\"subCategories\":\"Fx\","
    "\"name\":\"Broken\",\"instrument\":false}\n"
    "{\"reading\":0}\n{\"parameters\":0,\"list\":[{\"id\":4201,\"name\":\"Cutoff\",\"units\":[\"Voice\","
    "\"Filter\"]}]}\n{\"result\":0}\n{\"reading\":1}\n"
    "{\"parameters\":1,\"list\":[{\"id\":7,\"name\":\"Zeit \u266a\",\"units\":[]}]}\n{\"reading\":3}\n"
    "{\"failed\":3,\"step\":\"controller\",\"error\":\"no edit controller\"}\n{\"end\":true}\n";

TEST(ScanDocument, AnEntryCarriesItsClassesOrItsDescriptionAndTheProbesOutput)
{
    zoqtest::TempDir dir;
    std::vector<SProbeResult> results(4);
    for (size_t i = 0; i < results.size(); ++i) {
        results[i] = ResultFor(i, false);
    }
    // The kind decides the field: a Component has "classes", the others here have "description".
    // Of the four results, 0 is a described Component, 1 a described legacy module, 2 a Component
    // without a description, and 3 neither.
    results[0].kind = EPluginKind::Component;
    results[0].description = kModule;
    results[0].standardOutput = "hello\n";
    results[0].standardError = "plug-in says \xff\n";
    results[1].description = "{\"description\":1,\"kind\":\"legacy\"}\n{\"category\":1,\"name\":\"\xc3\x89"
                             "cho\"}\n"
                             "{\"result\":8}\n{\"reading\":0}\n{\"parameters\":0,\"list\":[]}\n";
    results[1].status = EProbeStatus::NotInstrument;
    // Without the info text, the empty parameter list expected below can come only from the
    // description's own list.
    results[1].info.clear();
    results[2].kind = EPluginKind::Component;  // the probe described nothing
    std::string error;
    ASSERT_TRUE(WriteBackwards(dir / "results.json", results, &error)) << error;

    // The raw text is kept because the parser gives the same string for an escaped character as
    // for a plain one; only the bytes tell them apart.
    const std::string text = zoqtest::ReadFile(dir / "results.json");
    EXPECT_NE(text.find("\"\xc3\x89"
                        "cho </script> \xef\xbf\xbd\""),
              std::string::npos);  // as written, not escaped
    json read = json::parse(text);
    const json& module = read["plugins"][0];
    EXPECT_FALSE(module.contains("description"));
    EXPECT_EQ(module["output"], json::parse(R"({"stdout": "hello\n", "stderr": "plug-in says \ufffd\n"})"));
    // Lines of the description are joined by class number: the list under "parameters":1 goes to
    // class 1. Null parameters mean that none were read, as for class 2, which has no "reading"
    // line, and class 3, whose reading failed; only the latter has a failure. An empty unitPath is
    // a parameter in no unit.
    EXPECT_EQ(module["classes"], json::parse(R"([
        {"index": 0, "id": "5A4F0001", "category": "Audio Module Class", "subCategories": "Instrument|Synth",
         "name": "Synth", "instrument": true, "failure": null,
         "parameters": [{"id": 4201, "name": "Cutoff", "unitPath": ["Voice", "Filter"]}]},
        {"index": 1, "id": "5A4F0002", "category": "Audio Module Class", "subCategories": "Fx",
         "name": "\u00c9cho </script> \ufffd", "instrument": false, "failure": null,
         "parameters": [{"id": 7, "name": "Zeit \u266a", "unitPath": []}]},
        {"index": 2, "id": "5A4F0003", "category": "Component Controller Class", "subCategories": "",
         "name": "Editor", "instrument": false, "parameters": null, "failure": null},
        {"index": 3, "id": "5A4F0004", "category": "Audio Module Class", "subCategories": "Fx",
         "name": "Broken", "instrument": false, "parameters": null,
         "failure": {"step": "controller", "error": "no edit controller"}}])"));
    // The parameters are an empty list and not null, since the description does have a list for
    // it, with nothing in it.
    EXPECT_EQ(read["plugins"][1]["description"], json::parse(R"({"category": 1, "name": "\u00c9cho",
        "instrument": false, "parameters": [], "failure": null})"));
    // Both streams of this result are empty, so the field is left out altogether.
    EXPECT_FALSE(read["plugins"][1].contains("output"));
    // A Component without a description has an empty list of classes, while entry 3, of the
    // default kind, has a null description.
    EXPECT_EQ(read["plugins"][2]["classes"], json::array());
    EXPECT_TRUE(read["plugins"][3]["description"].is_null());
}

TEST(ScanDocument, AResultThatCannotBeWrittenCostsItsEntryOrTheDocumentIfPartOfItIsOut)
{
    zoqtest::TempDir dir;
    // Kept texts are checked when a result is made; these were not. Cut
    // early, nothing of the entry is out yet: the entry says so. Cut after
    // megabytes, part of it is in the file: the document cannot stand.
    std::string late = ManyParameters(100000);
    // The text ends in "1\nBank\n", whose last 6 characters are "\nBank\n". The tab therefore
    // lands right behind the 1, and spoils the unit count of the very last parameter, after 99999
    // good ones.
    late.insert(late.size() - 6, "\t");
    std::vector<SProbeResult> results = {ResultFor(0, false), ResultFor(1, false), ResultFor(2, false)};
    // Two parameters are announced and the text ends after the first, so the fault is met while
    // the entry is still small.
    results[1].info = "1\nSynth\n2\n4201\nCutoff\n0\n";

    std::string error;
    // One bad result does not fail the document; Finish succeeds and the other entries stand.
    ASSERT_TRUE(WriteBackwards(dir / "early.json", results, &error)) << error;
    json read = json::parse(zoqtest::ReadFile(dir / "early.json"));
    ASSERT_EQ(read["plugins"].size(), 3u);
    const json& failed = read["plugins"][1];
    EXPECT_EQ(failed["path"], results[1].path);
    // The result itself was Probed; the entry is written anew as a failed one, under the same path
    // and with no instruments, so nothing half read is shown.
    EXPECT_EQ(failed["status"], "failed");
    EXPECT_NE(failed["error"].get<std::string>().find("could not write this result"), std::string::npos);
    EXPECT_EQ(failed["instruments"], json::array());
    EXPECT_EQ(read["plugins"][2]["status"], "probed");

    results[1].info = late;
    zoqtest::WriteFile(dir / "late.json", "old results");
    // What is already in the file cannot be taken back, so the whole document is given up. The
    // error names the plug-in at fault, and the old output stays.
    EXPECT_FALSE(WriteBackwards(dir / "late.json", results, &error));
    EXPECT_NE(error.find(results[1].path), std::string::npos) << error;
    EXPECT_EQ(zoqtest::ReadFile(dir / "late.json"), "old results");
}

}  // namespace

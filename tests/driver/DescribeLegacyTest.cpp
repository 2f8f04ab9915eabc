// The describing form on legacy plug-ins and on its own command line: the
// category answer and name, the parameters of instruments and effects alike,
// names in exact UTF-8, a missing library named, the name rules and the
// arguments told; and its own file's failures never change the probe.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "DescriptionLines.h"
#include "LegacyFixture.h"
#include "TestSupport.h"

using namespace zoqtest;
using json = nlohmann::json;

namespace {

// Stands for bytes that are not valid UTF-8. In the instrument test below each such byte gets its
// own mark, so "\xFF\xFE" becomes two.
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The units are spelled json::array() because an empty pair of braces would not give an empty
// array, and the comparison would fail.
json Parameter(int id, const std::string& name)
{
    return {{"id", id}, {"name", name}, {"units", json::array()}};
}

// An effect answers 8 and is asked, after its result, for its parameters
// with an instrument's requests before the close request.
TEST(DescribeLegacy, AnEffectIsDescribedAfterItsResult)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "two");
    std::filesystem::create_directories(dir / "described");
    CopyBundle("fixtures/describe/LegacyEffect.bundle", dir / "two" / "Echo.bundle");
    CopyBundle("fixtures/describe/LegacyEffect.bundle", dir / "described" / "Echo.bundle");
    const SProbeRun two = ProbePlugin(dir / "two" / "Echo.bundle", dir / "two", false);
    const SProbeRun described = ProbePlugin(dir / "described" / "Echo.bundle", dir / "described", true);
    EXPECT_EQ(two.run.exitCode, 8);
    EXPECT_EQ(described.run.exitCode, 8);
    EXPECT_FALSE(described.wrote);
    const std::string why = "not an instrument: the category answer is 1, where a synthesizer answers 2";
    EXPECT_EQ(two.run.err, "zoqiinfo: " + why + "\n");
    EXPECT_EQ(described.run.err, two.run.err);

    // Compares every line, steps included, so the order is fixed too: error and result come before
    // the reading, and close comes after it. Bypass leads the list with an id of its own; the
    // others are 4201 plus their index, so index 4 gives 4205. Index 2 is missing, and with it
    // 4203.
    const std::vector<json> expected = {
        {{"description", 1}, {"kind", "legacy"}},
        {{"step", "load"}},
        {{"step", "instance"}},
        {{"step", "open"}},
        {{"step", "category"}},
        {{"category", 1}, {"name", "Tape Echo"}},
        {{"error", why}, {"step", "category"}},
        {{"result", 8}},
        {{"reading", 0}},
        {{"parameters", 0},
         {"list",
          {Parameter(10004202, "Bypass"), Parameter(4201, "Grüße"), Parameter(4202, std::string("Caf") + kReplacement),
           Parameter(4204, std::string("Ech") + kReplacement + "o"), Parameter(4205, "Param 4")}}},
        {{"step", "close"}},
        {{"end", true}},
    };
    EXPECT_EQ(described.description.lines, expected) << described.description.text;

    // Reads the log that the plug-in leaves inside its own bundle, which is why the two runs need
    // separate copies.
    auto log = [](const std::filesystem::path& bundle) {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(bundle / "Contents/Resources/log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    };
    const std::string entry = "entry ZOQPluginMain 2400 0";
    EXPECT_EQ(log(dir / "two" / "Echo.bundle"),
              (std::vector<std::string>{"load", entry, "open", "category", "close", "unload"}));
    // The added requests all fall between category and close. Each index is asked whether it is
    // automatable, and its name is asked for only if it is listed: index 2 gets no name request.
    // Bypass is listed without any request.
    EXPECT_EQ(log(dir / "described" / "Echo.bundle"),
              (std::vector<std::string>{"load", entry, "open", "category", "automatable 0", "name 0", "automatable 1",
                                        "name 1", "automatable 2", "automatable 3", "name 3", "automatable 4", "name 4",
                                        "close", "unload"}));
}

// An instrument's description lists what its info file lists, before the
// file is written, with the requests of the two-argument form.
TEST(DescribeLegacy, AnInstrumentIsDescribedAsItsInfoFileListsIt)
{
    LegacyFixture two;
    LegacyFixture described;
    // Index 0 is left out by the automatable entry, so the lists below start at index 1, which has
    // id 4202.
    const std::vector<std::string> config = {"count 4", "automatable 1 3", NameEntry(1, "Tab\tKey"),
                                             NameEntry(2, "Caf\xC3\xA9"), NameEntry(3, "\xFF\xFE")};
    two.Configure(config);
    described.Configure(config);
    const SProbeRun twoRun = ProbePlugin(two.Bundle(), two.Temp(""), false);
    const SProbeRun describedRun = ProbePlugin(described.Bundle(), described.Temp(""), true);
    ASSERT_EQ(twoRun.run.exitCode, 0);
    EXPECT_EQ(describedRun.run.exitCode, 0);
    EXPECT_EQ(describedRun.run.err, "");
    EXPECT_EQ(describedRun.info, twoRun.info);
    // The 4 counts Bypass and the three listed parameters. The info file holds plain text, so the
    // tab and each byte outside ASCII become one space: the two bytes of é give two spaces. The
    // description keeps the tab and the é.
    EXPECT_EQ(describedRun.info, "1\nPlug\n4\n10004202\nBypass\n0\n4202\nTab Key\n0\n4203\nCaf  \n0\n4204\n  \n0\n");
    // An instrument is asked nothing extra for its description, unlike the effect above.
    EXPECT_EQ(described.Log(), two.Log());
    const SDescription& d = describedRun.description;
    EXPECT_EQ(d.With("parameters"),
              (std::vector<json>{{{"parameters", 0},
                                  {"list",
                                   {Parameter(10004202, "Bypass"), Parameter(4202, "Tab\tKey"), Parameter(4203, "Café"),
                                    Parameter(4204, std::string(kReplacement) + kReplacement)}}}}));
    EXPECT_EQ(d.With("category"), (std::vector<json>{{{"category", 2}, {"name", "Plug"}}}));
    EXPECT_LT(d.Position("parameters"), d.Position("result"));
    EXPECT_EQ(d.Result(), 0);
    EXPECT_TRUE(d.Ended());
}

TEST(DescribeLegacy, ALibraryThatCannotBeFoundIsNamed)
{
    TempDir dir;
    // The executable is named after the bundle: the copy keeps its name.
    CopyBundle("fixtures/describe/LegacyNeedsLibrary.bundle", dir / "LegacyNeedsLibrary.bundle");
    for (bool describe : {false, true}) {
        SCOPED_TRACE(describe);
        const SProbeRun probe = ProbePlugin(dir / "LegacyNeedsLibrary.bundle", dir.path(), describe);
        EXPECT_EQ(probe.run.exitCode, 5);
        // Only the start and the library's name are checked, because the rest of the sentence is
        // the system loader's own wording.
        EXPECT_EQ(probe.run.err.rfind("zoqiinfo: the executable cannot be loaded: ", 0), 0u) << probe.run.err;
        EXPECT_NE(probe.run.err.find("libZoqFixtureAbsent.so.1"), std::string::npos) << probe.run.err;
        if (describe) {
            const std::vector<json> errors = probe.description.With("error");
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0]["step"], "load");
            EXPECT_EQ("zoqiinfo: " + errors[0]["error"].get<std::string>() + "\n", probe.run.err);
            EXPECT_EQ(probe.description.Result(), 5);
        }
    }
}

// Nothing is loaded for a name rule or an empty path; the description says
// so and ends.
TEST(DescribeLegacy, NameRulesAndArgumentsAreTold)
{
    TempDir dir;
    const std::string out = (dir / "info.txt").string();
    const std::string description = (dir / "d.jsonl").string();
    // None of these paths has to exist, since the answer follows from the text of the path alone.
    // Code 2 is a success with a written info file and no error; the other codes write none. The
    // kind is "component" for a name ending in .zoq3 and "legacy" otherwise, even for an empty
    // path.
    const struct {
        std::string plugin;
        int code;
        std::string kind;
        const char* step;  // of the error line, or null for none
    } cases[] = {
        {"/Library/Aurelia.bundle", 2, "legacy", nullptr},
        {"/Library/Aurelia.zoq3", 2, "component", nullptr},
        {"/Library/Cadenza.bundle", 1, "legacy", "name"},
        {"/Library/grainverb.zoq3", 3, "component", "name"},
        {"Relative.bundle", 3, "legacy", "name"},
        {"/Library/Plug", 7, "legacy", "route"},
        {"", 4, "legacy", "arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        // Removes the file of the case before, so that its existence below says something about
        // this run only.
        std::filesystem::remove(out);
        const RunResult run = RunProbe({"--describe", description, c.plugin, out});
        EXPECT_EQ(run.exitCode, c.code);
        EXPECT_EQ(std::filesystem::exists(out), c.code == 2);
        const SDescription d = ReadDescription(description);
        ASSERT_FALSE(d.lines.empty());
        EXPECT_EQ(d.lines.front(), (json{{"description", 1}, {"kind", c.kind}}));
        EXPECT_EQ(d.Result(), c.code);
        EXPECT_TRUE(d.Ended());
        const std::vector<json> errors = d.With("error");
        // Has to be asked first, because a null step cannot be compared with the JSON string
        // below.
        if (c.step == nullptr) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(run.err, "");
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0]["step"], c.step);
            EXPECT_EQ("zoqiinfo: " + errors[0]["error"].get<std::string>() + "\n", run.err);
        }
    }
}

// A description that cannot be written is refused before anything is
// loaded; one that breaks off while it is written costs the probe nothing.
TEST(DescribeCommandLine, TheDescriptionsOwnFailures)
{
    TempDir dir;
    const std::string out = (dir / "info.txt").string();
    // The probe answers this path without loading anything and writes an info file for it. A
    // missing info file below therefore shows that the command line was refused, not that the
    // plug-in failed.
    const std::string fixed = "/Library/Aurelia.bundle";
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } refused[] = {
        {{"--describe"}, "usage: zoqiinfo --describe DESCRIPTION_PATH PLUGIN_PATH OUTPUT_PATH\n"},
        {{"--describe", (dir / "d").string(), fixed},
         "usage: zoqiinfo --describe DESCRIPTION_PATH PLUGIN_PATH OUTPUT_PATH\n"},
        {{"--describe", "", fixed, out}, "zoqiinfo: the description path is empty\n"},
        {{"--describe", out, fixed, out}, "zoqiinfo: the description and the info file must be two files\n"},
        {{"--describe", (dir / "missing" / "d").string(), fixed, out},
         "zoqiinfo: the description " + (dir / "missing" / "d").string() +
             " cannot be written: No such file or directory\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.err);
        const RunResult run = RunProbe(c.arguments);
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // The second case names this path but lacks an argument, so the description must not have been
    // created before the arguments were counted.
    EXPECT_FALSE(std::filesystem::exists(dir / "d"));

    // A full device takes nothing: the probe goes on and says so.
    const RunResult full = RunProbe({"--describe", "/dev/full", fixed, out});
    // /dev/full can be opened but fails each write for lack of space, so the error arises while
    // writing, not on opening. Exit code and info file must be those of a run without a
    // description; only standard error tells of it.
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_EQ(ReadFile(out), "1\nAurelia\n1\n10004202\nBypass\n0\n");
    EXPECT_EQ(full.err, "zoqiinfo: the description /dev/full could not be written whole: No space left on device\n");
    // `struct` is needed because the function stat hides the type of the same name. The check
    // makes sure that the probe left the device in place and did not remove it or put a regular
    // file there after the failed write.
    struct stat device {};
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

}  // namespace

// Whole probe runs of build/bin/zoqiinfo on the legacy test plug-ins: exit
// status, info file and the plug-in's own record of what it was asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BundleTestSupport.h"
#include "LegacyFixture.h"

namespace {

using zoqtest::LegacyFixture;
using zoqtest::NameEntry;
using Lines = std::vector<std::string>;

const std::string kEntryLine = "entry ZOQPluginMain 2400 0";

struct Outcome {
    int exitCode;
    bool written;
    std::string info;
    std::string err;
};

// Probes the fixture's bundle (or `path`), with the fixture told where the
// info file goes so that its unload line says whether it came first.
Outcome ProbeRun(const LegacyFixture& plugin, Lines config, const std::string& path = {})
{
    std::filesystem::path output = plugin.Temp("info.txt");
    config.push_back("infofile " + output.string());
    plugin.Configure(config);
    zoqtest::RunResult run = zoqtest::RunProbe({path.empty() ? plugin.Bundle().string() : path, output.string()});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, "");
    bool written = std::filesystem::exists(output);
    // Only a failure is explained, in one line.
    if (written) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_EQ(run.err.rfind("zoqiinfo: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    return {run.exitCode, written, written ? zoqtest::ReadFile(output) : "", run.err};
}

TEST(LegacyProbe, WritesTheInstrumentAfterClosingAndUnloadingThePlugin)
{
    LegacyFixture plugin("LegacyMain.bundle", "Soft Piano.bundle");
    Outcome outcome = ProbeRun(
        plugin, {"count 3", "automatable 0 0", "automatable 2 2", NameEntry(0, "Cutoff"), NameEntry(2, "Drive")});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.info, "1\nSoft Piano\n3\n10004202\nBypass\n0\n4201\nCutoff\n0\n4203\nDrive\n0\n");
    EXPECT_EQ(plugin.Log(), (Lines{"load", kEntryLine, "open", "category", "automatable 0", "name 0", "automatable 1",
                                   "automatable 2", "name 2", "close", "unload before-info"}));
}

TEST(LegacyProbe, FailuresExitWithTheirCodeAndWriteNothing)
{
    struct Case {
        const char* label;
        const char* fixture;
        Lines config;
        int exitCode;
        Lines log;
        const char* why;  // what the failure line says
    };
    const Case cases[] = {
        // The loader's own words name what is missing.
        {"cannot load", "LegacyUnresolved.bundle", {}, 5, {}, "undefined symbol: LegacyFixtureMissingFunction"},
        {"no entry",
         "LegacyNone.bundle",
         {},
         6,
         {"load", "unload before-info"},
         "exports neither ZOQPluginMain nor main_macho"},
        {"null record",
         "LegacyMain.bundle",
         {"entry null"},
         7,
         {"load", kEntryLine, "unload before-info"},
         "ZOQPluginMain returned no instance"},
        // An instance that cannot take the close request stays open.
        {"no dispatch",
         "LegacyMacho.bundle",
         {"nodispatch"},
         7,
         {"load", "entry main_macho 2400 0", "unload still-open before-info"},
         "main_macho returned an instance without a dispatch function"},
        {"not a synthesizer",
         "LegacyMain.bundle",
         {"category 1", "count 4", "automatable 0 3"},
         8,
         {"load", kEntryLine, "open", "category", "close", "unload before-info"},
         "the category answer is 1, where a synthesizer answers 2"},
    };
    for (const Case& c : cases) {
        LegacyFixture plugin(c.fixture);
        Outcome outcome = ProbeRun(plugin, c.config);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.label;
        EXPECT_FALSE(outcome.written) << c.label;
        EXPECT_EQ(plugin.Log(), c.log) << c.label;
        EXPECT_NE(outcome.err.find(c.why), std::string::npos) << c.label << ": " << outcome.err;
    }
    LegacyFixture plugin;
    Outcome missing = ProbeRun(plugin, {}, plugin.Temp("Missing.bundle").string());
    EXPECT_EQ(missing.exitCode, 5);
    EXPECT_FALSE(missing.written);
    EXPECT_NE(missing.err.find("no bundle at " + plugin.Temp("Missing.bundle").string()), std::string::npos)
        << missing.err;
}

TEST(LegacyProbe, ListsOnlyBypassForAPluginWithoutAutomatableParameters)
{
    LegacyFixture plugin("LegacyMacho.bundle", "Synth.Pro.bundle");
    Outcome outcome = ProbeRun(plugin, {"count 2"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.info, "1\nSynth.Pro\n1\n10004202\nBypass\n0\n");
    EXPECT_EQ(plugin.Log(), (Lines{"load", "entry main_macho 2400 0", "open", "category", "automatable 0",
                                   "automatable 1", "close", "unload before-info"}));
}

TEST(LegacyProbe, NamesWithUnusableBytesAreWrittenWithSpaces)
{
    LegacyFixture plugin;
    zoqtest::WriteInfoPlist(plugin.Bundle(), {{"CFBundleName", "Grand\tKeys"}}, zoqtest::PlistForm::Binary);
    const std::string full(256, 'n');
    Outcome outcome = ProbeRun(plugin, {"count 3", "automatable 0 2",
                                        NameEntry(0, "Tab\tEnd\r\n\x7F"
                                                     "Caf\xC3\xA9"),
                                        NameEntry(1, full), NameEntry(2, "")});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.info,
              "1\nGrand Keys\n4\n10004202\nBypass\n0\n4201\nTab End   Caf  \n0\n4202\n" + full + "\n0\n4203\n\n0\n");
}

// A list the parser could not take without overflowing the stack is refused
// unread, and the bundle probed as one without a list: its name is the
// folder's, not the list's.
TEST(LegacyProbe, AnInfoPlistNestedTooDeepReadsAsAbsent)
{
    struct Case {
        size_t depth;
        bool binary;
        const char* name;
    };
    for (const Case& c :
         {Case{3, false, "Deep"}, Case{200000, false, "Plug"}, Case{3, true, "Deep"}, Case{200000, true, "Plug"}}) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.binary ? " binary" : " xml"));
        LegacyFixture plugin;
        zoqtest::WriteFile(plugin.Bundle() / "Contents" / "Info.plist",
                           c.binary ? zoqtest::DeepBinaryPlist(c.depth) : zoqtest::DeepXmlPlist(c.depth));
        Outcome outcome = ProbeRun(plugin, {"count 1", "automatable 0 0"});
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.info, std::string("1\n") + c.name + "\n2\n10004202\nBypass\n0\n4201\nParam 0\n0\n");
    }
}

TEST(LegacyProbe, ASingleFileIsItsOwnBundle)
{
    LegacyFixture plugin;
    // The single file finds its config and log in ../Resources.
    std::filesystem::path lone = plugin.Temp("Single/Lone.so");
    std::filesystem::create_directories(plugin.Temp("Single"));
    std::filesystem::copy_file(plugin.Executable(), lone);
    std::filesystem::create_symlink(plugin.Bundle() / "Contents" / "Resources", plugin.Temp("Resources"));
    Outcome outcome = ProbeRun(plugin, {"count 1", "automatable 0 0"}, lone.string());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.info, "1\nLone\n2\n10004202\nBypass\n0\n4201\nParam 0\n0\n");
    EXPECT_EQ(plugin.Log(), (Lines{"load", kEntryLine, "open", "category", "automatable 0", "name 0", "close",
                                   "unload before-info"}));
}

TEST(LegacyProbe, IdentifiersAboveTheMaximumAreLeftOut)
{
    // 99995798 is the last index whose identifier, 99999999, is listed. The
    // plug-in answers yes only around it and logs only those requests.
    LegacyFixture plugin;
    Outcome outcome = ProbeRun(plugin, {"count 99995800", "automatable 99995797 99995799", "logbelow 0"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.info,
              "1\nPlug\n3\n10004202\nBypass\n0\n99999998\nParam 99995797\n0\n99999999\nParam 99995798\n0\n");
    EXPECT_EQ(plugin.Log(), (Lines{"load", kEntryLine, "open", "category", "automatable 99995797", "name 99995797",
                                   "automatable 99995798", "name 99995798", "automatable 99995799", "name 99995799",
                                   "close", "unload before-info"}));
}

TEST(LegacyProbe, IndicesWhoseIdentifierWouldWrapAreLeftOut)
{
    // With 32-bit wrapping, index 2147479447 would give the identifier
    // -2147483648, which passes the maximum test; it is dropped as well.
    LegacyFixture plugin;
    Outcome outcome =
        ProbeRun(plugin, {"count 2147483647", "automatable 99995798 99995798", "automatable 2147479446 2147479448",
                          "automatable 2147483646 2147483646", "logbelow 0"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.info, "1\nPlug\n2\n10004202\nBypass\n0\n99999999\nParam 99995798\n0\n");
    EXPECT_EQ(plugin.Log(), (Lines{"load", kEntryLine, "open", "category", "automatable 99995798", "name 99995798",
                                   "automatable 2147479446", "name 2147479446", "automatable 2147479447",
                                   "name 2147479447", "automatable 2147479448", "name 2147479448",
                                   "automatable 2147483646", "name 2147483646", "close", "unload before-info"}));
}

TEST(LegacyProbe, TheExampleInstrumentListsItsAutomatableParameters)
{
    zoqtest::TempDir temp;
    zoqtest::RunResult run = zoqtest::RunProbe(
        {(zoqtest::PluginDir() / "examples" / "PocketSynth.bundle").string(), (temp / "info.txt").string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(zoqtest::ReadFile(temp / "info.txt"), "1\nPocket Synth\n6\n10004202\nBypass\n0\n4201\nCutoff\n0\n"
                                                    "4202\nResonance\n0\n4203\nAttack\n0\n4204\nRelease\n0\n"
                                                    "4205\nVolume\n0\n");
}

}  // namespace

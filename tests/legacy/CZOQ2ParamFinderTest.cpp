#include "legacy/CZOQ2ParamFinder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BundleTestSupport.h"
#include "LegacyFixture.h"
#include "driver/ParameterIds.h"

namespace {

using zoqtest::LegacyFixture;
using zoqtest::NameEntry;
using Lines = std::vector<std::string>;

const std::string kEntryLine = "entry ZOQPluginMain 2400 0";

struct Listed {
    int32_t id;
    std::string name;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> ListedParameters(const SZOQiInfo& instrument)
{
    std::vector<Listed> listed;
    for (const SZOQiParameterInfo& parameter : instrument.parameters) {
        EXPECT_TRUE(parameter.unitNames.empty());
        listed.push_back({parameter.id, parameter.name});
    }
    return listed;
}

// Probes `plugin` into a fresh list; checks that the executable is gone
// when the reader returns, whatever the result.
int Probe(const LegacyFixture& plugin, SZOQiInfoList* instruments)
{
    int result = CZOQ2ParamFinder(instruments).LoadAndReadZOQ2(plugin.Bundle().string());
    EXPECT_FALSE(zoqtest::IsLoaded(plugin.Executable()));
    return result;
}

TEST(CZOQ2ParamFinder, RefusesMissingListOrPathWithoutLoading)
{
    LegacyFixture plugin;
    SZOQiInfoList instruments;
    EXPECT_EQ(CZOQ2ParamFinder(nullptr).LoadAndReadZOQ2(plugin.Bundle().string()), 4);
    EXPECT_EQ(CZOQ2ParamFinder(&instruments).LoadAndReadZOQ2(""), 4);
    EXPECT_TRUE(instruments.empty());
    EXPECT_EQ(plugin.Log(), Lines{});
}

TEST(CZOQ2ParamFinder, ResultCodesAndTheRequestsBehindThem)
{
    struct Case {
        const char* label;
        const char* fixture;
        Lines config;
        int result;
        Lines log;
    };
    const Case cases[] = {
        {"no executable", "LegacyUnresolved.bundle", {}, 5, {}},
        {"no entry", "LegacyNone.bundle", {}, 6, {"load", "unload"}},
        {"null record", "LegacyMain.bundle", {"entry null"}, 7, {"load", kEntryLine, "unload"}},
        {"no dispatch", "LegacyMain.bundle", {"nodispatch"}, 7, {"load", kEntryLine, "unload still-open"}},
        {"effect", "LegacyMain.bundle", {"category 1"}, 8, {"load", kEntryLine, "open", "category", "close", "unload"}},
        {"no category",
         "LegacyMain.bundle",
         {"category 0"},
         8,
         {"load", kEntryLine, "open", "category", "close", "unload"}},
        {"high bits",
         "LegacyMain.bundle",
         {"category 4294967298"},
         0,
         {"load", kEntryLine, "open", "category", "close", "unload"}},
        {"main_macho",
         "LegacyMacho.bundle",
         {},
         0,
         {"load", "entry main_macho 2400 0", "open", "category", "close", "unload"}},
        {"both entries", "LegacyBoth.bundle", {}, 0, {"load", kEntryLine, "open", "category", "close", "unload"}},
    };
    for (const Case& c : cases) {
        LegacyFixture plugin(c.fixture);
        plugin.Configure(c.config);
        SZOQiInfoList instruments;
        EXPECT_EQ(Probe(plugin, &instruments), c.result) << c.label;
        EXPECT_EQ(instruments.size(), c.result == 0 ? 1u : 0u) << c.label;
        EXPECT_EQ(plugin.Log(), c.log) << c.label;
    }
    SZOQiInfoList instruments;
    zoqtest::TempDir temp;
    EXPECT_EQ(CZOQ2ParamFinder(&instruments).LoadAndReadZOQ2((temp / "Missing.bundle").string()), 5);
}

TEST(CZOQ2ParamFinder, AsksEveryIndexAndNamesOnlyAutomatableOnes)
{
    LegacyFixture plugin;
    plugin.Configure({"count 3", "automatable 0 0", "automatable 2 2", NameEntry(0, "Cutoff"), NameEntry(2, "Drive")});
    SZOQiInfoList instruments(1);
    instruments[0].name = "Earlier";
    ASSERT_EQ(Probe(plugin, &instruments), 0);
    ASSERT_EQ(instruments.size(), 2u);
    EXPECT_EQ(instruments[0].name, "Earlier");
    EXPECT_EQ(instruments[1].name, "Plug");
    EXPECT_EQ(ListedParameters(instruments[1]),
              (std::vector<Listed>{{10004202, "Bypass"}, {4201, "Cutoff"}, {4203, "Drive"}}));
    EXPECT_EQ(plugin.Log(), (Lines{"load", kEntryLine, "open", "category", "automatable 0", "name 0", "automatable 1",
                                   "automatable 2", "name 2", "close", "unload"}));
}

TEST(CZOQ2ParamFinder, WithoutParametersOnlyBypassIsListed)
{
    for (const char* count : {"count 0", "count -5"}) {
        LegacyFixture plugin;
        plugin.Configure({count, "automatable -10 10"});
        SZOQiInfoList instruments;
        ASSERT_EQ(Probe(plugin, &instruments), 0);
        EXPECT_EQ(ListedParameters(instruments.at(0)), (std::vector<Listed>{{10004202, "Bypass"}}));
        EXPECT_EQ(plugin.Log(), (Lines{"load", kEntryLine, "open", "category", "close", "unload"}));
    }
}

TEST(CZOQ2ParamFinder, OnlyTheLow32BitsOfTheAutomationAnswerCount)
{
    struct Case {
        const char* yes;
        bool listed;
    };
    for (Case c :
         {Case{"yes 1", true}, Case{"yes -1", true}, Case{"yes 4294967296", false}, Case{"yes 4294967297", true}}) {
        LegacyFixture plugin;
        plugin.Configure({"count 1", "automatable 0 0", c.yes});
        SZOQiInfoList instruments;
        ASSERT_EQ(Probe(plugin, &instruments), 0);
        EXPECT_EQ(instruments.at(0).parameters.size(), c.listed ? 2u : 1u) << c.yes;
    }
}

TEST(CZOQ2ParamFinder, TakesNameBytesUpToTheFirstZeroOrTheWholeBuffer)
{
    const std::string full(256, 'n');
    const std::string longest(255, 'l');
    const std::string raw = "Tab\tFeed\nDel\x7F"
                            "Caf\xC3\xA9";
    LegacyFixture plugin;
    plugin.Configure({"count 5", "automatable 0 4", NameEntry(0, full), NameEntry(1, longest), NameEntry(2, ""),
                      NameEntry(3, std::string("ab\0cd", 5)), NameEntry(4, raw)});
    SZOQiInfoList instruments;
    ASSERT_EQ(Probe(plugin, &instruments), 0);
    EXPECT_EQ(ListedParameters(instruments.at(0)),
              (std::vector<Listed>{
                  {10004202, "Bypass"}, {4201, full}, {4202, longest}, {4203, ""}, {4204, "ab"}, {4205, raw}}));
    for (const std::string& line : plugin.Log()) {
        EXPECT_EQ(line.find("dirty-buffer"), std::string::npos) << line;
        EXPECT_EQ(line.find("bad-"), std::string::npos) << line;
    }
}

TEST(CZOQ2ParamFinder, ReadsTheCountAnewBeforeEveryIndex)
{
    struct Case {
        Lines config;
        Lines requests;
    };
    const Case cases[] = {
        {{"count 10", "shrink 1 2"}, {"automatable 0", "automatable 1"}},
        {{"count 2", "shrink 1 4"}, {"automatable 0", "automatable 1", "automatable 2", "automatable 3"}},
    };
    for (const Case& c : cases) {
        LegacyFixture plugin;
        plugin.Configure(c.config);
        SZOQiInfoList instruments;
        ASSERT_EQ(Probe(plugin, &instruments), 0);
        Lines expected{"load", kEntryLine, "open", "category"};
        expected.insert(expected.end(), c.requests.begin(), c.requests.end());
        expected.insert(expected.end(), {"close", "unload"});
        EXPECT_EQ(plugin.Log(), expected);
    }
}

TEST(CZOQ2ParamFinder, NamesTheInstrumentLikeTheLoader)
{
    LegacyFixture plugin("LegacyMain.bundle", "Synth.Pro.bundle");
    SZOQiInfoList instruments;
    ASSERT_EQ(Probe(plugin, &instruments), 0);
    EXPECT_EQ(instruments.at(0).name, "Synth.Pro");

    zoqtest::WriteInfoPlist(plugin.Bundle(), {{"CFBundleName", "Grand Keys"}}, zoqtest::PlistForm::Binary);
    ASSERT_EQ(Probe(plugin, &instruments), 0);
    EXPECT_EQ(instruments.at(1).name, "Grand Keys");
}

}  // namespace

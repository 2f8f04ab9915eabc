// Whole probe runs on component modules that misbehave, made from the
// configurable test module: the probe writes a correct file or exits with
// its documented code, and the module gets back what the probe was handed.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "TestSupport.h"
#include "driver/CInfoFile.h"

namespace {

using json = nlohmann::json;
using namespace zoqtest;

json Instrument(json extra, const std::string& name = "Synth")
{
    extra["cid"] = "Synth";
    extra["name"] = name;
    extra["ownController"] = true;
    return extra;
}

struct HostileCase {
    const char* name;
    json config;
    int exitCode;
    std::optional<std::string> file;  // none: no file may be written
    int contextHeld = 0;              // the host context references the module ends with, where it unbalances them
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileModule : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileModule, WritesACorrectFileOrExitsWithItsCode)
{
    const HostileCase& c = GetParam();
    TempDir dir;
    const auto bundle = MakeComponentModule(dir / "Synth.zoq3", c.config);
    const auto output = dir / "info.txt";
    RunResult run = RunProbe({bundle.string(), output.string()});
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.file) {
        EXPECT_EQ(ReadFile(output), *c.file);
    } else {
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    EXPECT_EQ(ModuleLog(bundle).Leftovers(true, c.contextHeld), "");
}

const json kVoice =
    json::array({{{"id", 0}, {"parent", -1}, {"name", "Root"}}, {{"id", 1}, {"parent", 0}, {"name", "Voice"}}});
const json kCutoff = json::array({{{"id", 0}, {"title", "Cutoff"}, {"unit", 1}}});
const std::string kCutoffFile = "1\nSynth\n1\n4201\nCutoff\n1\nVoice\n";

std::vector<int> FullField(int units, int first)
{
    std::vector<int> field(static_cast<size_t>(units));
    for (int i = 0; i < units; ++i) {
        field[static_cast<size_t>(i)] = first + i % 26;
    }
    return field;
}

std::string Letters(int count, char first = 'a')
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += static_cast<char>(first + i % 26);
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, HostileModule,
    ::testing::Values(
        // Every index up to a huge count is asked; those that fail are left out.
        HostileCase{
            "HugeParameterAndUnitCounts",
            {{"classes",
              {Instrument(
                  {{"parameterCount", 3000000}, {"unitCount", 3000000}, {"units", kVoice}, {"parameters", kCutoff}})}}},
            0,
            kCutoffFile},
        HostileCase{
            "HugeClassCount",
            {{"numberOfClasses", 1000000}, {"classes", {Instrument({{"units", kVoice}, {"parameters", kCutoff}})}}},
            0,
            kCutoffFile},
        HostileCase{"LowestParameterCount",
                    {{"classes", {Instrument({{"parameterCount", INT_MIN}, {"parameters", kCutoff}})}}},
                    0,
                    std::nullopt},
        HostileCase{"LowestUnitCount",
                    {{"classes", {Instrument({{"unitCount", INT_MIN}, {"units", kVoice}, {"parameters", kCutoff}})}}},
                    0,
                    std::nullopt},
        HostileCase{
            "LowestClassCount", {{"numberOfClasses", INT_MIN}, {"classes", {Instrument({})}}}, 8, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Records, HostileModule,
    ::testing::Values(
        // Every byte of every record is written: no terminator in any text
        // field, the reserved bytes all set. Texts are taken whole and cut
        // at their fields, never read past them.
        HostileCase{
            "EveryByteOfEveryRecordWritten",
            {{"classes",
              {Instrument({{"reservedFill", 0x7A},
                           {"subCategories", std::string(118, 'S') + "Instrument"},
                           {"units", json::array({{{"id", 0}, {"parent", -1}, {"nameUnits", FullField(128, 'a')}},
                                                  {{"id", 1}, {"parent", 0}, {"nameUnits", FullField(128, 'A')}}})},
                           {"parameters", json::array({{{"id", 7},
                                                        {"titleUnits", FullField(128, 'a')},
                                                        {"unit", 1},
                                                        {"flags", 0xFFFFFFFF}}})}},
                          std::string(64, 'N'))}}},
            0,
            "1\n" + std::string(64, 'N') + "\n1\n4208\n" + Letters(128) + "\n1\n" + Letters(128, 'A') + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Objects, HostileModule,
    ::testing::Values(
        // The component names a controller class the factory cannot make:
        // the class has no controller, so nothing is listed.
        HostileCase{
            "ControllerClassThatDoesNotExist",
            {{"classes",
              {{{"cid", "Synth"}, {"name", "Synth"}, {"controllerClass", "NoSuchClass"}, {"parameters", kCutoff}}}}},
            0,
            std::nullopt},
        // The host context belongs to the probe: a plug-in that releases it
        // far more often than it took it cannot end it.
        HostileCase{
            "HostContextReleasedAThousandTimesTooOften",
            {{"classes", {Instrument({{"contextExtraReleases", 1000}, {"units", kVoice}, {"parameters", kCutoff}})}}},
            0,
            kCutoffFile,
            -1000},
        // A plug-in that keeps the references it took on the host context.
        HostileCase{
            "HostContextReferencesNeverGivenBack",
            {{"classes", {Instrument({{"contextExtraReleases", -1}, {"units", kVoice}, {"parameters", kCutoff}})}}},
            0,
            kCutoffFile,
            1}),
    [](const auto& info) { return std::string(info.param.name); });

// Units whose parents form a cycle: every walk up the chain ends, and the
// path holds the units on the way before the cycle closes.
INSTANTIATE_TEST_SUITE_P(
    Cycles, HostileModule,
    ::testing::Values(HostileCase{"UnitThatIsItsOwnParent",
                                  {{"classes",
                                    {Instrument({{"units", json::array({{{"id", 1}, {"parent", 1}, {"name", "Loop"}}})},
                                                 {"parameters", kCutoff}})}}},
                                  0,
                                  "1\nSynth\n1\n4201\nCutoff\n1\nLoop\n"},
                      HostileCase{"TwoUnitsThatAreEachOthersParent",
                                  {{"classes",
                                    {Instrument({{"units", json::array({{{"id", 1}, {"parent", 2}, {"name", "A"}},
                                                                        {{"id", 2}, {"parent", 1}, {"name", "B"}}})},
                                                 {"parameters", kCutoff}})}}},
                                  0,
                                  "1\nSynth\n1\n4201\nCutoff\n2\nB\nA\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Many units that share one identifier and name themselves as parent: a walk
// that names every unit of an identifier at every level would branch at
// every step; the probe must still end and write the file.
TEST(HostileModuleUnits, ACycleThroughManyUnitsOfOneIdentifierEnds)
{
    json units = json::array();
    for (int i = 0; i < 24; ++i) {
        units.push_back({{"id", 1}, {"parent", 1}, {"name", "U" + std::to_string(i)}});
    }
    TempDir dir;
    const auto bundle = MakeComponentModule(dir / "Synth.zoq3",
                                            {{"classes", {Instrument({{"units", units}, {"parameters", kCutoff}})}}});
    const auto output = dir / "info.txt";
    RunResult run = RunProbe({bundle.string(), output.string()}, {}, 60000);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    SZOQiInfoList records;
    CInfoFile reader;
    ASSERT_TRUE(reader.Parse(zoqtest::ReadFile(output), &records)) << reader.Error();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].parameters.size(), 1u);
    // Never more names than the module has units.
    const auto& path = records[0].parameters[0].unitNames;
    EXPECT_FALSE(path.empty());
    EXPECT_LE(path.size(), units.size());
    EXPECT_EQ(ModuleLog(bundle).Leftovers(), "");
}

}  // namespace

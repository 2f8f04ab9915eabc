// End-to-end runs of zoqiinfo on component test modules: the result code,
// the info file, and that the module got back everything it handed out and
// exited by the time the probe ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "ComponentFixture.h"
#include "TestSupport.h"

using namespace zoqtest;
using json = nlohmann::json;

namespace {

json Class(const std::string& name, json extra = json::object())
{
    extra["cid"] = name.substr(0, 16);
    extra["name"] = name;
    return extra;
}

json Classes(const std::vector<json>& classes, json extra = json::object())
{
    extra["classes"] = classes;
    return extra;
}

json With(json base, const json& extra)
{
    base.update(extra);
    return base;
}

json Params(std::vector<json> parameters)
{
    return parameters;
}

std::vector<int> Units128(char16_t unit)
{
    return std::vector<int>(128, unit);
}

const json kMainOscShape = json::array({
    {{"id", 0}, {"parent", -1}, {"name", "Main"}},
    {{"id", 1}, {"parent", 0}, {"name", "Osc"}},
    {{"id", 2}, {"parent", 1}, {"name", "Shape"}},
});

const json kController = {
    {"cid", "Ctl"}, {"name", "Ctl"}, {"kind", "controller"}, {"category", "Component Controller Class"}};

struct ProbeCase {
    const char* name;
    json config;
    int exitCode;
    std::optional<std::string> file;  // the info file; none may be written when absent
    const char* bundleName = "Synth.zoq3";
    const char* variant = kFixture;
    bool exits = true;    // whether the module's exit entry must have run
    int contextHeld = 0;  // the host context references the module ends with
};

void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ComponentProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ComponentProbe, ResultFileAndBookkeeping)
{
    const ProbeCase& c = GetParam();
    TempDir dir;
    auto bundle = MakeComponentModule(dir / c.bundleName, c.config, c.variant);
    auto output = dir / "info.txt";
    RunResult run = RunProbe({bundle.string(), output.string()});
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (!c.file) {
        EXPECT_FALSE(std::filesystem::exists(output));
    } else {
        EXPECT_EQ(ReadFile(output), *c.file);
    }
    EXPECT_EQ(ModuleLog(bundle).Leftovers(c.exits, c.contextHeld), "");
}

const char* const kOneCutoff = "1\nSynth\n1\n4201\nCutoff\n0\n";

// The info file of the test module's generated class: chains of `depth`
// units below one root, the parameters spread over the chains' deepest
// units in turn.
std::string GeneratedInfo(int units, int parameters, int depth)
{
    const auto numbered = [](char prefix, int number) {
        std::string digits = std::to_string(number);
        return prefix + std::string(digits.size() < 7 ? 7 - digits.size() : 0, '0') + digits;
    };
    const int chains = std::max(1, units / depth);
    std::string text = "1\nLarge\n" + std::to_string(parameters) + "\n";
    for (int index = 0; index < parameters; ++index) {
        text += std::to_string(4201 + index) + "\n" + numbered('P', index) + "\n" + std::to_string(depth) + "\n";
        const int top = 1 + (index % chains) * depth;
        for (int unit = top; unit < top + depth; ++unit) {
            text += numbered('U', unit) + "\n";
        }
    }
    return text;
}

json SynthWith(json parameters, json extra = json::object())
{
    extra["ownController"] = true;
    extra["parameters"] = std::move(parameters);
    return Classes({Class("Synth", extra)});
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ComponentProbe,
    ::testing::Values(
        ProbeCase{"EveryInstrumentClassInClassOrder",
                  Classes({Class("Echo", {{"subCategories", "Fx|Delay"}}),
                           Class("Alpha", {{"ownController", true},
                                           {"units", kMainOscShape},
                                           {"parameters", Params({{{"id", 0}, {"title", "Cutoff"}, {"unit", 2}},
                                                                  {{"id", 1}, {"title", "Volume"}, {"unit", 0}}})}}),
                           With(kController, {{"parameters", Params({{{"id", 3}, {"title", "Level"}}})}}),
                           Class("Beta", {{"controllerClass", "Ctl"}, {"subCategories", "Fx|Instrument"}})}),
                  0, "2\nAlpha\n2\n4201\nCutoff\n2\nOsc\nShape\n4202\nVolume\n0\nBeta\n1\n4204\nLevel\n0\n"},
        ProbeCase{
            "OnlyEffectsAndNearMisses",
            Classes({Class("Echo", {{"subCategories", "Fx"}}), Class("Lower", {{"subCategories", "instrument"}}),
                     Class("Spaced", {{"category", "Audio Module Class "}}), Class("Empty", {{"writesNothing", true}}),
                     Class(std::string(32, 'C'), {{"category", std::string(32, 'A')}})}),
            8, std::nullopt},
        ProbeCase{"NegativeClassCount", Classes({Class("Synth")}, {{"numberOfClasses", -1}}), 8, std::nullopt},
        ProbeCase{"RefusingEntry", Classes({Class("Synth")}, {{"entryResult", false}}), 7, std::nullopt, "Synth.zoq3",
                  kFixture, false},
        ProbeCase{"NoFactoryExported", json::object(), 7, std::nullopt, "Synth.zoq3", kFixtureNoFactory},
        ProbeCase{"NullFactory", Classes({Class("Synth")}, {{"factoryNull", true}}), 7, std::nullopt},
        ProbeCase{"ModuleEntryAndExit", SynthWith(Params({{{"id", 0}, {"title", "Cutoff"}}})), 0, kOneCutoff,
                  "Synth.zoq3", kFixtureModuleEntry},
        ProbeCase{"NoEntryPointsButTheFactory", SynthWith(Params({{{"id", 0}, {"title", "Cutoff"}}})), 0, kOneCutoff,
                  "Synth.zoq3", kFixtureFactoryOnly, false},
        ProbeCase{"UpperCaseExtension", SynthWith(Params({{{"id", 0}, {"title", "Cutoff"}}})), 0, kOneCutoff,
                  "Synth.ZOQ3"},
        ProbeCase{"ConfiguredDllInstrument", SynthWith(Params({{{"id", 0}, {"title", "Cutoff"}}})), 0, kOneCutoff,
                  "Vireo.dll"},
        ProbeCase{"ComponentCannotBeMade", Classes({Class("Synth", {{"instantiateResult", 1}})}), 0, std::nullopt},
        ProbeCase{"NoController", Classes({Class("Synth")}), 0, std::nullopt},
        ProbeCase{"NegativeUnitCount", SynthWith(Params({{{"id", 0}, {"title", "Cutoff"}}}), {{"unitCount", -1}}), 0,
                  std::nullopt},
        ProbeCase{"NegativeParameterCount", SynthWith(Params({}), {{"parameterCount", -2}}), 0, std::nullopt},
        ProbeCase{"NoParametersNoBypass", SynthWith(Params({})), 0, "1\nSynth\n0\n"},
        ProbeCase{"NoUnitInformation",
                  SynthWith(Params({{{"id", 0}, {"title", "Cutoff"}, {"unit", 2}}}),
                            {{"unitInfo", false}, {"units", kMainOscShape}}),
                  0, kOneCutoff},
        ProbeCase{"FailedInitialisationsStillRead",
                  SynthWith(Params({{{"id", 0}, {"title", "Cutoff"}}}), {{"initialiseResult", 5}}), 0, kOneCutoff},
        ProbeCase{"IdentifiersAtTheLimits",
                  SynthWith(Params({{{"id", 99999999 - 4201}, {"title", "Max"}},
                                    {{"id", 99999999 - 4201 + 1}, {"title", "Over"}},
                                    {{"id", 4294967295LL}, {"title", "AllBits"}},
                                    {{"id", 2147483648LL}, {"title", "TopBit"}}})),
                  0, "1\nSynth\n3\n99999999\nMax\n0\n4200\nAllBits\n0\n-2147479447\nTopBit\n0\n"},
        ProbeCase{"ParametersLeftOut",
                  SynthWith(Params({{{"id", 1}, {"title", "NotAutomatable"}, {"flags", 2}},
                                    {{"id", 2}, {"title", "Listed"}, {"flags", 3}},
                                    {{"id", 3}, {"title", "Unreadable"}, {"fails", true}},
                                    {{"id", 4}, {"title", ""}},
                                    {{"id", 5}, {"titleUnits", {0, 65, 66}}},
                                    {{"id", 6}, {"titleUnits", Units128(u'T')}}}),
                            {{"reservedFill", 255}}),
                  0, "1\nSynth\n2\n4203\nListed\n0\n4207\n" + std::string(128, 'T') + "\n0\n"},
        ProbeCase{"UnitPathsStopAtUnreadableUnits",
                  SynthWith(Params({{{"id", 0}, {"title", "Cutoff"}, {"unit", 2}},
                                    {{"id", 1}, {"title", "Wide"}, {"unit", 3}}}),
                            {{"reservedFill", 255},
                             {"units", json::array({{{"id", 0}, {"parent", -1}, {"name", "Main"}},
                                                    {{"id", 1}, {"parent", 0}, {"name", "Osc"}, {"fails", true}},
                                                    {{"id", 2}, {"parent", 1}, {"name", "Shape"}},
                                                    {{"id", 3}, {"parent", 0}, {"nameUnits", Units128(u'N')}}})}}),
                  0, "1\nSynth\n2\n4201\nCutoff\n1\nShape\n4202\nWide\n1\n" + std::string(128, 'N') + "\n"},
        // Counts are asked again before every index: a factory or a
        // controller whose count changes while it is read is followed.
        ProbeCase{"ClassCountShrinksWhileRead",
                  Classes({Class("Synth",
                                 {{"ownController", true}, {"parameters", Params({{{"id", 0}, {"title", "Cutoff"}}})}}),
                           Class("Second", {{"ownController", true}}), Class("Third", {{"ownController", true}})},
                          {{"classCountChange", {{"at", 0}, {"to", 1}}}}),
                  0, kOneCutoff},
        ProbeCase{"ParameterCountGrowsWhileRead",
                  SynthWith(Params({{{"id", 0}, {"title", "Cutoff"}},
                                    {{"id", 1}, {"title", "Resonance"}},
                                    {{"id", 2}, {"title", "Drive"}}}),
                            {{"parameterCount", 1}, {"parameterCountChange", {{"at", 0}, {"to", 3}}}}),
                  0, "1\nSynth\n3\n4201\nCutoff\n0\n4202\nResonance\n0\n4203\nDrive\n0\n"},
        // The unit record is zeroed once, not between units: a unit that
        // writes only its identifiers keeps the name the one before left.
        ProbeCase{"UnitRecordFilledInPart",
                  SynthWith(Params({{{"id", 0}, {"title", "Cutoff"}, {"unit", 2}}}),
                            {{"units", json::array({{{"id", 0}, {"parent", -1}, {"name", "Main"}},
                                                    {{"id", 1}, {"parent", 0}, {"name", "Osc"}},
                                                    {{"id", 3}, {"parent", 0}, {"name", "Shape"}},
                                                    {{"id", 2}, {"parent", 1}, {"writesName", false}}})}}),
                  0, "1\nSynth\n1\n4201\nCutoff\n2\nOsc\nShape\n"},
        // Unit paths are made once per unit and class: the same identifiers
        // name other units in the next class, and identifiers far from 0
        // or below it are kept as well as small ones. A unit whose parent
        // identifier is negative counts as a root, however it is named.
        ProbeCase{"UnitPathsPerClassWhateverTheIdentifiers",
                  Classes({Class("Alpha", {{"ownController", true},
                                           {"units", json::array({{{"id", 0}, {"parent", -1}, {"name", "Root"}},
                                                                  {{"id", 5000}, {"parent", 0}, {"name", "Far"}},
                                                                  {{"id", -7}, {"parent", 5000}, {"name", "Neg"}},
                                                                  {{"id", 1}, {"parent", -7}, {"name", "A1"}}})},
                                           {"parameters", Params({{{"id", 0}, {"title", "a"}, {"unit", 1}},
                                                                  {{"id", 1}, {"title", "b"}, {"unit", -7}},
                                                                  {{"id", 2}, {"title", "c"}, {"unit", 1}},
                                                                  {{"id", 3}, {"title", "d"}, {"unit", 5000}}})}}),
                           Class("Beta", {{"ownController", true},
                                          {"units", json::array({{{"id", 1}, {"parent", 0}, {"name", "B1"}},
                                                                 {{"id", 5000}, {"parent", 1}, {"name", "B5000"}}})},
                                          {"parameters", Params({{{"id", 0}, {"title", "e"}, {"unit", 5000}},
                                                                 {{"id", 1}, {"title", "f"}, {"unit", 1}},
                                                                 {{"id", 2}, {"title", "g"}, {"unit", -7}}})}})}),
                  0,
                  "2\nAlpha\n4\n"
                  "4201\na\n0\n4202\nb\n2\nFar\nNeg\n4203\nc\n0\n4204\nd\n1\nFar\n"
                  "Beta\n3\n4201\ne\n2\nB1\nB5000\n4202\nf\n1\nB1\n4203\ng\n0\n"},
        // An info file of many blocks, written at the end whole.
        ProbeCase{"ManyParameters",
                  Classes({Class("Large", {{"ownController", true},
                                           {"generate", {{"units", 60}, {"parameters", 6000}, {"depth", 3}}}})}),
                  0, GeneratedInfo(60, 6000, 3)},
        ProbeCase{"HostContextReleasedTooOften",
                  Classes({Class("Synth", {{"ownController", true},
                                           {"contextExtraReleases", 3},
                                           {"parameters", Params({{{"id", 0}, {"title", "Cutoff"}}})}}),
                           Class("Second", {{"ownController", true}, {"contextExtraReleases", 2}})},
                          {{"contextAddMessage", true}}),
                  0, "2\nSynth\n1\n4201\nCutoff\n0\nSecond\n0\n", "Synth.zoq3", kFixture, true, -5},
        ProbeCase{"FullClassInfoFields",
                  Classes({Class(std::string(64, 'L'), {{"cid", "Long"},
                                                        {"reservedFill", 255},
                                                        {"infoResult", -5},
                                                        {"subCategories", std::string(118, '|') + "Instrument"},
                                                        {"ownController", true}})}),
                  0, "1\n" + std::string(64, 'L') + "\n0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComponentProbeFiles, MissingModule)
{
    TempDir dir;
    RunResult run = RunProbe({(dir / "Missing.zoq3").string(), (dir / "info.txt").string()});
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_FALSE(std::filesystem::exists(dir / "info.txt"));
}

}  // namespace

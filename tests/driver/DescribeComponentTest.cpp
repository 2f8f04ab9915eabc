// The describing form on component modules: every class the factory lists,
// the parameters of every audio-module class with names in exact UTF-8, the
// instruments read first with the two-argument form's requests and result,
// the other classes after, and why a module or a class failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "DescriptionLines.h"
#include "TestSupport.h"

using namespace zoqtest;
using json = nlohmann::json;

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The lines of a description without its step lines.
std::vector<json> Content(const SDescription& description)
{
    std::vector<json> kept;
    for (const json& line : description.lines) {
        // Error and failed lines carry a step too, so the second condition keeps them; only plain
        // progress lines such as load or exit are dropped.
        if (!line.contains("step") || line.contains("error")) {
            kept.push_back(line);
        }
    }
    return kept;
}

std::vector<std::string> Steps(const SDescription& description)
{
    std::vector<std::string> steps;
    for (const json& line : description.With("step")) {
        // On an error or failed line the step says where something broke, so such a line must not
        // count as one more step of the run.
        if (!line.contains("error") && !line.contains("failed")) {
            steps.push_back(line["step"]);
        }
    }
    return steps;
}

TEST(DescribeComponent, EveryClassIsListedAndEveryAudioModuleClassReadWithItsNamesInUtf8)
{
    TempDir dir;
    CopyBundle("fixtures/describe/MixedClasses.zoq3", dir / "Mixed.zoq3");
    const SProbeRun probe = ProbePlugin(dir / "Mixed.zoq3", dir.path(), true);
    ASSERT_EQ(probe.run.exitCode, 0) << probe.run.err;
    EXPECT_EQ(probe.run.err, "");
    const SDescription& d = probe.description;
    ASSERT_TRUE(d.wellFormed) << d.text;
    EXPECT_FALSE(d.cut);
    // The sign before Klef lies outside the 16-bit range and takes four bytes in UTF-8. The string
    // is built once because two unit lists below expect it.
    const std::string klef = "\xF0\x9D\x84\x9E Klef" + std::string(kReplacement);
    // The order matters as much as the content. Class lines come in the factory's order, but class
    // 1, the instrument, is read first and followed by the result, and only then is class 0 read.
    // Class 2 is listed and gets no reading line, since its category is not the audio-module one.
    // A parameter without units has an empty array, not a missing key.
    const std::vector<json> expected = {
        {{"description", 1}, {"kind", "component"}},
        {{"class", 0},
         {"id", "4563686F000000000000000000000000"},
         {"category", "Audio Module Class"},
         {"subCategories", "Fx|Delay"},
         {"name", "Écho"},
         {"instrument", false}},
        {{"class", 1},
         {"id", "53796E74680000000000000000000000"},
         {"category", "Audio Module Class"},
         {"subCategories", "Instrument|Synth"},
         {"name", "Grüne Synth"},
         {"instrument", true}},
        {{"class", 2},
         {"id", "4563686F43746C000000000000000000"},
         {"category", "Component Controller Class"},
         {"subCategories", ""},
         {"name", "Écho Controller"},
         {"instrument", false}},
        {{"reading", 1}},
        {{"parameters", 1},
         {"list",
          {{{"id", 4201}, {"name", "Grüße"}, {"units", {"Östen", klef}}},
           {{"id", 4202}, {"name", "\xF0\x9D\x84\x9E Clef"}, {"units", {"Östen"}}},
           {{"id", 4203}, {"name", std::string("A") + kReplacement + "B"}, {"units", json::array()}},
           {{"id", 4204}, {"name", std::string("Z") + kReplacement}, {"units", json::array()}},
           {{"id", 4206}, {"name", "Plain"}, {"units", {"Östen", klef}}}}}},
        {{"result", 0}},
        {{"reading", 0}},
        {{"parameters", 0},
         {"list",
          {{{"id", 4211}, {"name", "Zeit ½"}, {"units", {"Rückkopplung"}}},
           {{"id", 4212}, {"name", kReplacement + std::string("1")}, {"units", {"Rückkopplung"}}},
           {{"id", 4213}, {"name", "Mix"}, {"units", json::array()}}}}},
        {{"end", true}},
    };
    EXPECT_EQ(Content(d), expected);
    // Reading a class adds no step line when it succeeds: the component, controller and parameters
    // steps of the failure table below do not appear here.
    EXPECT_EQ(Steps(d), (std::vector<std::string>{"load", "entry", "factory", "classes", "exit"}));
    // UTF-8 itself, not escapes of UTF-16 units.
    EXPECT_NE(d.text.find("\"\xF0\x9D\x84\x9E Clef\""), std::string::npos);
    // Searches the raw text because the parsed lines could not show the difference: an escaped
    // surrogate pair and the four plain bytes parse to the same string.
    EXPECT_EQ(d.text.find("\\u"), std::string::npos);
    EXPECT_EQ(ModuleLog(dir / "Mixed.zoq3").Leftovers(), "");
}

// The two-argument form's requests come first, unchanged; the classes that
// are no instruments are read after them, before the module ends.
TEST(DescribeComponent, InstrumentsKeepTheirRequestsAndResultAndOtherClassesFollow)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "two");
    std::filesystem::create_directories(dir / "described");
    // Each form gets its own copy of the bundle, because the module's log is looked up by the
    // bundle's path. With a shared copy the requests of the two runs could not be told apart and
    // compared below.
    CopyBundle("fixtures/describe/MixedClasses.zoq3", dir / "two" / "Mixed.zoq3");
    CopyBundle("fixtures/describe/MixedClasses.zoq3", dir / "described" / "Mixed.zoq3");
    const SProbeRun two = ProbePlugin(dir / "two" / "Mixed.zoq3", dir / "two", false);
    const SProbeRun described = ProbePlugin(dir / "described" / "Mixed.zoq3", dir / "described", true);
    ASSERT_EQ(two.run.exitCode, 0);
    EXPECT_EQ(described.run.exitCode, two.run.exitCode);
    EXPECT_EQ(described.info, two.info);
    EXPECT_EQ(described.description.Result(), two.run.exitCode);

    const std::vector<std::string> twoLog = ModuleLog(dir / "two" / "Mixed.zoq3").lines();
    const std::vector<std::string> describedLog = ModuleLog(dir / "described" / "Mixed.zoq3").lines();
    size_t end = 0;  // where the module's end begins: the factory's last release
    // rfind with position 0 tests only the start of the line, so this stops at the first line
    // beginning with "release factory". If there is none, `end` reaches the size and the assertion
    // below stops the test before it is used as an index.
    while (end < twoLog.size() && twoLog[end].rfind("release factory", 0) != 0) {
        ++end;
    }
    ASSERT_LT(end, twoLog.size());
    ASSERT_GT(describedLog.size(), twoLog.size());
    const size_t added = describedLog.size() - twoLog.size();
    EXPECT_EQ(std::vector<std::string>(describedLog.begin(), describedLog.begin() + static_cast<long>(end)),
              std::vector<std::string>(twoLog.begin(), twoLog.begin() + static_cast<long>(end)));
    EXPECT_EQ(std::vector<std::string>(describedLog.begin() + static_cast<long>(end + added), describedLog.end()),
              std::vector<std::string>(twoLog.begin() + static_cast<long>(end), twoLog.end()));
    // What came between: the effect class, made, read and given back whole.
    EXPECT_EQ(describedLog[end], "instantiate Echo IComponent 0");
    EXPECT_EQ(describedLog[end + added - 1], "destroy controller:EchoCtl#3");
    // The effect is made only for the describing form; without that form it is not even
    // instantiated.
    EXPECT_EQ(std::find(twoLog.begin(), twoLog.end(), "instantiate Echo IComponent 0"), twoLog.end());
    const SDescription& d = described.description;
    // Together these two fix the order: instrument 1 is read, the result is written, and the
    // effect, class 0, is read last. An effect that fails can then no longer change the result
    // line.
    EXPECT_LT(d.Position("result"), d.Position("reading", 0));
    EXPECT_LT(d.Position("reading", 1), d.Position("result"));
}

// One way for a module to fail: `config` and `variant` build the module, and the remaining fields
// say what both forms of the probe must answer.
struct SFailureCase {
    const char* name;
    json config;
    const char* variant;
    // Exit code expected of both forms. It is 0 when the only instrument class cannot be read,
    // although no info file is written in that case.
    int code;
    const char* step;   // of the error or failed line
    bool classFailure;  // a failed line, rather than an error line
    // Given without the program's prefix and the newline, which the test adds before it compares.
    std::string why;    // the probe's line on standard error
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SFailureCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const SFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds the config of one class. `extra` is taken by value and the two keys are set last, so a
// caller can add or change other settings, but a cid or name passed in is overwritten.
json Synth(json extra = json::object())
{
    extra["cid"] = "Synth";
    extra["name"] = "Synth";
    return extra;
}

class DescribeComponentFailure : public ::testing::TestWithParam<SFailureCase> {};

// Both forms answer and explain a failure alike; the description tells it
// with its step.
TEST_P(DescribeComponentFailure, IsToldWithItsStep)
{
    const SFailureCase& c = GetParam();
    TempDir dir;
    std::filesystem::create_directories(dir / "two");
    std::filesystem::create_directories(dir / "described");
    const auto twoBundle = MakeComponentModule(dir / "two" / "Synth.zoq3", c.config, c.variant);
    const auto describedBundle = MakeComponentModule(dir / "described" / "Synth.zoq3", c.config, c.variant);
    const SProbeRun two = ProbePlugin(twoBundle, dir / "two", false);
    const SProbeRun described = ProbePlugin(describedBundle, dir / "described", true);
    EXPECT_EQ(two.run.exitCode, c.code);
    EXPECT_EQ(described.run.exitCode, c.code);
    // Holds for every row, including those with exit code 0, so the exit code alone does not tell
    // whether there is an info file.
    EXPECT_FALSE(two.wrote);
    EXPECT_FALSE(described.wrote);
    EXPECT_EQ(two.run.err, "zoqiinfo: " + c.why + "\n");
    EXPECT_EQ(described.run.err, two.run.err);
    const SDescription& d = described.description;
    EXPECT_TRUE(d.Ended()) << d.text;
    EXPECT_EQ(d.Result(), c.code);
    // The description says what standard error says, and a class's failure
    // also on the class's own line.
    std::vector<json> errors;
    // A failed line has an error key as well. It is left out here so that exactly one error for
    // the whole run remains, whether or not a class failed.
    for (const json& line : d.With("error")) {
        if (!line.contains("failed")) {
            errors.push_back(line);
        }
    }
    ASSERT_EQ(errors.size(), 1u) << d.text;
    EXPECT_EQ(errors[0]["error"], c.why);
    const std::vector<json> failed = d.With("failed");
    // A class failure is told twice. For NoController the failed line carries class index 0, step
    // "controller" and the bare reason, while the run's error line carries step "classes" and a
    // longer sentence that contains that reason. Any other failure has just the error line, with
    // its own step.
    if (c.classFailure) {
        ASSERT_EQ(failed.size(), 1u) << d.text;
        EXPECT_EQ(failed[0]["failed"], 0);
        EXPECT_EQ(failed[0]["step"], c.step);
        EXPECT_NE(c.why.find(failed[0]["error"].get<std::string>()), std::string::npos) << failed[0];
        EXPECT_EQ(errors[0]["step"], "classes");
    } else {
        EXPECT_TRUE(failed.empty()) << d.text;
        EXPECT_EQ(errors[0]["step"], c.step);
    }
}

// The rows follow the order in which a module is brought up: entry, factory, choice of class, then
// the reading of the class. The first two share one config and differ only in the variant, which
// decides the entry function that the message names. The lambda turns `name` into the test's name,
// so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Modules, DescribeComponentFailure,
    ::testing::Values(
        SFailureCase{"RefusingEntry",
                     {{"classes", {Synth()}}, {"entryResult", false}},
                     kFixture,
                     7,
                     "entry",
                     false,
                     "bundleEntry refused the module: it answered false"},
        SFailureCase{"RefusingModuleEntry",
                     {{"classes", {Synth()}}, {"entryResult", false}},
                     kFixtureModuleEntry,
                     7,
                     "entry",
                     false,
                     "ModuleEntry refused the module: it answered false"},
        SFailureCase{"NoFactoryExported", json::object(), kFixtureNoFactory, 7, "factory", false,
                     "the executable exports no GetPluginFactory"},
        SFailureCase{"NullFactory",
                     {{"classes", {Synth()}}, {"factoryNull", true}},
                     kFixture,
                     7,
                     "factory",
                     false,
                     "GetPluginFactory returned no factory"},
        SFailureCase{"NoInstrumentClass",
                     {{"classes", {Synth({{"subCategories", "Fx"}, {"ownController", true}})}}},
                     kFixture,
                     8,
                     "classes",
                     false,
                     "no instrument class: none is of the category \"Audio Module Class\" with \"Instrument\" among "
                     "its sub-categories"},
        SFailureCase{"ComponentCannotBeMade",
                     {{"classes", {Synth({{"instantiateResult", 1}})}}},
                     kFixture,
                     0,
                     "component",
                     true,
                     "no instrument class could be read: class 0 \"Synth\" failed at step component: the factory "
                     "made no component: instantiateClass answered 1"},
        SFailureCase{"NoController",
                     {{"classes", {Synth({{"fetchControllerResult", 1}})}}},
                     kFixture,
                     0,
                     "controller",
                     true,
                     "no instrument class could be read: class 0 \"Synth\" failed at step controller: the component "
                     "is no edit controller and names none: fetchControllerClassId answered 1"},
        SFailureCase{"ControllerCannotBeMade",
                     {{"classes", {Synth({{"controllerClass", "Missing"}})}}},
                     kFixture,
                     0,
                     "controller",
                     true,
                     "no instrument class could be read: class 0 \"Synth\" failed at step controller: the factory "
                     "made no edit controller of class 4D697373696E67000000000000000000: instantiateClass answered 1"},
        SFailureCase{"NegativeParameterCount",
                     {{"classes", {Synth({{"ownController", true}, {"parameterCount", -2}})}}},
                     kFixture,
                     0,
                     "parameters",
                     true,
                     "no instrument class could be read: class 0 \"Synth\" failed at step parameters: the controller "
                     "answered a negative parameter count (-2)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DescribeComponent, AMissingModuleIsToldAtItsLoad)
{
    TempDir dir;
    const SProbeRun described = ProbePlugin(dir / "Missing.zoq3", dir.path(), true);
    EXPECT_EQ(described.run.exitCode, 7);
    // The whole sentence is compared, path included, and the description must hold this one error
    // and no other.
    const std::string why = "no bundle at " + (dir / "Missing.zoq3").string() +
                            ": nothing is there, or neither a folder nor a regular file";
    EXPECT_EQ(described.run.err, "zoqiinfo: " + why + "\n");
    EXPECT_EQ(described.description.With("error"), (std::vector<json>{{{"error", why}, {"step", "load"}}}));
}

// A module whose only audio-module class is an effect answers 8 as before,
// and now has that effect's parameters described.
TEST(DescribeComponent, AModuleOfEffectsAnswersEightWithItsEffectsDescribed)
{
    TempDir dir;
    // nlohmann::json turns a braced list into an object when each element is a pair that starts
    // with a string, and into an array otherwise. The extra braces after "classes" and
    // "parameters" therefore make arrays of objects; dropping a pair would change the shape of the
    // config.
    const auto bundle = MakeComponentModule(
        dir / "Fx.zoq3", {{"classes",
                           {{{"cid", "Echo"},
                             {"name", "Echo"},
                             {"subCategories", "Fx"},
                             {"ownController", true},
                             {"parameters", {{{"id", 0}, {"title", "Time"}}, {{"id", 1}, {"title", "Feedback"}}}}}}}});
    const SProbeRun described = ProbePlugin(bundle, dir.path(), true);
    EXPECT_EQ(described.run.exitCode, 8);
    EXPECT_FALSE(described.wrote);
    const SDescription& d = described.description;
    EXPECT_EQ(d.Result(), 8);
    // Exit code 8 is settled before the effect is read, so the parameters come after the result
    // line and cannot alter it.
    EXPECT_LT(d.Position("result"), d.Position("parameters", 0));
    // The description does not repeat the module's own ids: 0 comes out as 4201 and 1 as 4202.
    EXPECT_EQ(d.With("parameters"),
              (std::vector<json>{{{"parameters", 0},
                                  {"list",
                                   {{{"id", 4201}, {"name", "Time"}, {"units", json::array()}},
                                    {{"id", 4202}, {"name", "Feedback"}, {"units", json::array()}}}}}}));
    EXPECT_TRUE(d.Ended());
    EXPECT_EQ(ModuleLog(bundle).Leftovers(), "");
}

}  // namespace

// What the component reader hands a parameter sink, against the test module
// loaded in this process: the classes it lists, and for each the parameters
// the info file lists, in order, with the titles and unit names exactly as
// the controller wrote them; nothing for a class it cannot read.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "CFixedUnitPaths.h"
#include "ComponentFixture.h"
#include "TestSupport.h"
#include "driver/CInfoFile.h"
#include "hosting/CInfoFileSink.h"
#include "hosting/CParameterInfoFinder.h"
#include "hosting/CZOQ3ParamFinder.h"
#include "hosting/PlugProvider.h"
#include "hosting/ZoqModule.h"

using namespace zoqtest;
using namespace Orvanta;
using json = nlohmann::json;

namespace {

struct SReceived {
    int32_t id;
    std::u16string title;
    int32_t unitId;
    std::vector<std::u16string> unitPath;

    bool operator==(const SReceived&) const = default;
};

void PrintTo(const SReceived& p, std::ostream* os)
{
    *os << "{" << p.id << ", " << ::testing::PrintToString(p.title) << ", unit " << p.unitId << ", "
        << ::testing::PrintToString(p.unitPath) << "}";
}

// Keeps every call as it came, and checks the order of the calls.
class RecordingSink final : public IParameterSink {
public:
    void OnClassBegin(std::string_view className) override
    {
        EXPECT_FALSE(open) << "a class began inside another";
        open = true;
        classes.emplace_back(className);
        parameters.emplace_back();
    }
    void OnParameter(int32_t id, std::u16string_view title, int32_t unitId, IUnitPaths& unitPaths) override
    {
        ASSERT_TRUE(open) << "a parameter outside a class";
        const std::span<const std::u16string_view> unitPath = unitPaths.PathOf(unitId);
        parameters.back().push_back({id, std::u16string(title), unitId, {unitPath.begin(), unitPath.end()}});
    }
    void OnClassEnd() override
    {
        EXPECT_TRUE(open) << "an end without a begin";
        open = false;
    }

    bool open = false;
    std::vector<std::string> classes;
    std::vector<std::vector<SReceived>> parameters;
};

std::vector<int> Units(std::u16string_view text)
{
    return {text.begin(), text.end()};
}

json Synth(const json& extra)
{
    json cls = {{"cid", "Synth"}, {"name", "Synth"}, {"ownController", true}};
    cls.update(extra);
    return {{"classes", json::array({cls})}};
}

TEST(ParameterSink, ReceivesTheListedParametersAsTheControllerWroteThem)
{
    TempDir dir;
    // Units sharing an identifier (5) and a parent chain that loops (8, 9).
    const json units = json::array({
        {{"id", 0}, {"parent", -1}, {"name", "Root"}},
        {{"id", 1}, {"parent", 0}, {"nameUnits", Units(u"Gr\u00FCn")}},
        {{"id", 5}, {"parent", 1}, {"name", "First"}},
        {{"id", 3}, {"parent", 0}, {"nameUnits", Units(u"\u20AC\u0100x")}},
        {{"id", 5}, {"parent", 3}, {"name", "Second"}},
        {{"id", 8}, {"parent", 9}, {"name", "X"}},
        {{"id", 9}, {"parent", 8}, {"name", "Y"}},
    });
    const json parameters = json::array({
        {{"id", 0}, {"titleUnits", Units(u"Cut\u00F6ff\u0100tail")}, {"unit", 5}},
        {{"id", 1}, {"title", "NotAutomatable"}, {"flags", 2}},
        {{"id", 2}, {"titleUnits", Units(u"\u0100starts with a zero low byte")}},
        {{"id", 3}, {"title", "Unreadable"}, {"fails", true}},
        {{"id", 99999999 - 4201 + 1}, {"title", "OverTheLimit"}},
        {{"id", 4}, {"title", "Loop"}, {"unit", 8}},
        {{"id", 5}, {"titleUnits", Units(u"\u00FFagain")}, {"unit", 5}},
        {{"id", 6}, {"title", "Root"}, {"unit", 0}},
    });
    const auto bundle = MakeComponentModule(dir / "Synth.zoq3", Synth({{"units", units}, {"parameters", parameters}}));
    RecordingSink sink;
    {
        CZOQ3ParamFinder scan(&sink);
        ASSERT_EQ(scan.LoadAndReadZOQ3(bundle.string()), 0);
    }
    EXPECT_FALSE(sink.open);
    ASSERT_EQ(sink.classes, std::vector<std::string>{"Synth"});
    const std::vector<std::u16string> shared = {u"\u20AC\u0100x", u"Second", u"Gr\u00FCn", u"First"};
    // A loop is followed as many levels as the list has units.
    const std::vector<std::u16string> loop = {u"X", u"Y", u"X", u"Y", u"X", u"Y", u"X"};
    EXPECT_EQ(sink.parameters[0], (std::vector<SReceived>{
                                      {4201, u"Cut\u00F6ff\u0100tail", 5, shared},
                                      {4205, u"Loop", 8, loop},
                                      {4206, u"\u00FFagain", 5, shared},
                                      {4207, u"Root", 0, {}},
                                  }));
}

// The info file's sink turns the same calls into the lines the probe has
// always written: each unit's low byte up to the first zero byte, cleaned.
TEST(ParameterSink, TheInfoFileSinkWritesNamesAsTheInfoFileAlwaysHeldThem)
{
    CInfoFileSink sink;
    CFixedUnitPaths paths({{5, {u"Gr\u00FCn", u"\u20AC\u0100x", u""}}});
    sink.OnClassBegin("Cl\xE4ss\tName");
    sink.OnParameter(4201, u"Cut\u00F6ff\u0100tail", 5, paths);
    sink.OnParameter(4202, u"\u0141\u00FF\u007F\u0009end", 5, paths);
    sink.OnParameter(-2147479447, u"x", 7, paths);
    sink.OnParameter(4203, u"y", 5, paths);
    sink.OnClassEnd();
    sink.OnClassBegin("Empty");
    sink.OnClassEnd();
    sink.OnClassBegin("Next");
    sink.OnParameter(1, u"z", 5, paths);
    sink.OnClassEnd();
    EXPECT_EQ(sink.Text().Text(), "3\n"
                                  "Cl ss Name\n4\n"
                                  "4201\nCut ff\n3\nGr n\n \n\n"
                                  "4202\nA   end\n3\nGr n\n \n\n"
                                  "-2147479447\nx\n0\n"
                                  "4203\ny\n3\nGr n\n \n\n"
                                  "Empty\n0\n"
                                  "Next\n1\n"
                                  "1\nz\n3\nGr n\n \n\n");
    // Once a unit and class: unit identifiers name other units in the next
    // class.
    EXPECT_EQ(paths.asked, (std::map<int32_t, int>{{5, 2}, {7, 1}}));
}

// A class the reader cannot read gets no call, and the reader says why.
class UnreadableClass : public ::testing::TestWithParam<std::pair<json, std::string>> {};

TEST_P(UnreadableClass, GetsNoCallAndAReason)
{
    TempDir dir;
    const auto bundle = MakeComponentModule(dir / "Synth.zoq3", Synth(GetParam().first));
    RecordingSink sink;
    CZOQ3ParamFinder scan(&sink);
    auto module = std::make_unique<ZoqModule>(bundle.c_str());
    ASSERT_TRUE(module->isValid());
    PClassInfo2 info{};
    module->factory->extendedClassInfoAt(0, &info);
    auto* provider = new PlugProvider(module->factory, info, false);
    auto* test = new CParameterInfoFinder(provider, &sink, "Synth");
    provider->release();
    ASSERT_TRUE(test->setup());
    EXPECT_FALSE(test->run(&scan));
    EXPECT_NE(test->Failure().find(GetParam().second), std::string::npos) << test->Failure();
    test->teardown();
    EXPECT_EQ(test->release(), 0u);
    EXPECT_TRUE(sink.classes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Classes, UnreadableClass,
    ::testing::Values(std::pair{json{{"unitCount", -1}}, std::string("negative unit count (-1)")},
                      std::pair{json{{"parameterCount", -3}}, std::string("negative parameter count (-3)")},
                      std::pair{json{{"ownController", false}}, std::string("no edit controller")}));

}  // namespace

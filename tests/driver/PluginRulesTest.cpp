// The rules as the scanner asks them, from a path alone: this suite links the
// rules without any reader, as the scanner does. The probe's own use of them
// is covered by NameRulesTest and ProbeCommandLineTest.
#include "driver/PluginRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PluginRules, RouteFollowsTheExtensionAndTheOneDllInstrument)
{
    const struct {
        const char* path;
        PluginRoute route;
    } cases[] = {
        {"/p/Plug.zoq3", PluginRoute::Component},
        {"/p/Plug.ZOQ3", PluginRoute::Component},
        {"/p/Plug.Zoq3", PluginRoute::Component},
        {"/p/Vireo.dll", PluginRoute::Component},
        {"/p/Vireo.DLL", PluginRoute::Component},
        {"/p/vireo.dll", PluginRoute::Legacy},  // the instrument's name is compared with case
        {"/p/Plug.dll", PluginRoute::Legacy},
        {"/p/Vireo.dll.bundle", PluginRoute::Legacy},
        {"/p/Plug.zoq3.bundle", PluginRoute::Legacy},
        {"/p/Plug.bundle", PluginRoute::Legacy},
        {"/p/Plug.so", PluginRoute::Legacy},
        {"/p/Plug", PluginRoute::Legacy},
        {"/p/.zoq3", PluginRoute::Legacy},  // a leading dot is no extension
        {"/p/Plug.zoq3\xC3\xA9", PluginRoute::Legacy},
        {"Plug.zoq3", PluginRoute::Legacy},  // a relative path does not split
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RouteOf(c.path), c.route);
    }
}

TEST(PluginRules, NameRuleOfAPathBeforeAnythingLoads)
{
    const struct {
        const char* path;
        NameRule rule;
    } cases[] = {
        {"/p/Cadenza.bundle", NameRule::Listed},  {"/p/Nimbus_x64", NameRule::Listed},
        {"/p/grainverb.zoq3", NameRule::Ignored}, {"/p/Quadrant Tools 64.bundle", NameRule::Ignored},
        {"Plug.zoq3", NameRule::Ignored},  // no base name
        {"/p/Plug.zoq3/", NameRule::Ignored},     {"/p/Plug.zoq3", NameRule::None},
        {"/p/aurelia.bundle", NameRule::None},    {"/p/Vireo.dll", NameRule::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SZOQiInfo record;
        record.name = "untouched";
        EXPECT_EQ(NameRuleOf(c.path, &record), c.rule);
        EXPECT_EQ(record.name, "untouched");
        EXPECT_TRUE(record.parameters.empty());
        EXPECT_EQ(NameRuleOf(c.path, nullptr), c.rule);
    }
    // Each rule is the probe's exit code for it.
    EXPECT_EQ(static_cast<int>(NameRule::Listed), 1);
    EXPECT_EQ(static_cast<int>(NameRule::FixedRecord), 2);
    EXPECT_EQ(static_cast<int>(NameRule::Ignored), 3);
    EXPECT_EQ(static_cast<int>(NameRule::None), 9);
}

// The record handed back is the one the probe writes, so the scanner can
// report it without running the probe.
TEST(PluginRules, FixedRecordComesWithTheRecordTheProbeWrites)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"/p/Aurelia.bundle", "Aurelia"}, {"/p/Boreal.", "Boreal"}, {"/p/Boreal.ZOQ3", "Boreal"}};
    for (const auto& [path, name] : cases) {
        SCOPED_TRACE(path);
        SZOQiInfo record;
        ASSERT_EQ(NameRuleOf(path, &record), NameRule::FixedRecord);
        EXPECT_EQ(record.name, name);
        ASSERT_EQ(record.parameters.size(), 1u);
        EXPECT_EQ(record.parameters[0].id, 10004202);
        EXPECT_EQ(record.parameters[0].name, "Bypass");
        EXPECT_TRUE(record.parameters[0].unitNames.empty());
        EXPECT_EQ(NameRuleOf(path, nullptr), NameRule::FixedRecord);
    }
}

}  // namespace

// Opening and closing component modules: which entry points run, in which
// order, and what the module object holds.
#include <gtest/gtest.h>

#include "ComponentFixture.h"
#include "TestSupport.h"
#include "hosting/ZoqModule.h"

using namespace zoqtest;
using Orvanta::ZoqModule;
using json = nlohmann::json;

namespace {

struct LoaderCase {
    const char* name;
    const char* variant;
    json config;
    bool bundle;
    bool factory;
    std::vector<std::string> entryLines;  // the log up to the factory, in order
    const char* exitLine;                 // null: no exit entry may run
};

void PrintTo(const LoaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class ZoqModuleEntries : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(ZoqModuleEntries, OpensAndClosesInOrder)
{
    const LoaderCase& c = GetParam();
    TempDir dir;
    auto bundle = MakeComponentModule(dir / "Module.zoq3", c.config, c.variant);
    {
        ZoqModule module(bundle.c_str());
        EXPECT_EQ(module.bundle != nullptr, c.bundle);
        EXPECT_EQ(module.factory != nullptr, c.factory);
        EXPECT_EQ(module.isValid(), c.bundle && c.factory);
        EXPECT_EQ(ModuleLog(bundle).lines(), c.entryLines);
    }
    ModuleLog log(bundle);
    EXPECT_EQ(log.Leftovers(c.exitLine != nullptr), "");
    if (c.exitLine != nullptr) {
        EXPECT_EQ(log.lines().back(), c.exitLine);
        EXPECT_EQ(log.starting("exit ").size(), 1u);
    }
    if (c.factory) {
        EXPECT_EQ(log.starting("release factory").size(), 1u);
    }
    if (c.factory && c.exitLine != nullptr) {
        // The factory is released, and so destroyed, before the exit entry.
        EXPECT_EQ(log.position("release factory 0") + 2, log.position(c.exitLine));
    }
}

const json kRefuse = {{"entryResult", false}};

INSTANTIATE_TEST_SUITE_P(
    Variants, ZoqModuleEntries,
    ::testing::Values(
        LoaderCase{"BundleEntry",
                   kFixture,
                   json::object(),
                   true,
                   true,
                   {"entry bundleEntry bundle", "getFactory", "create factory"},
                   "exit bundleExit"},
        LoaderCase{"ModuleEntryGetsTheLoaderHandle",
                   kFixtureModuleEntry,
                   json::object(),
                   true,
                   true,
                   {"entry ModuleEntry own-handle", "getFactory", "create factory"},
                   "exit ModuleExit"},
        LoaderCase{"BundleEntryWinsOverModuleEntry",
                   kFixtureBothEntries,
                   json::object(),
                   true,
                   true,
                   {"entry bundleEntry bundle", "getFactory", "create factory"},
                   "exit bundleExit"},
        LoaderCase{"NoEntryAccepts",
                   kFixtureFactoryOnly,
                   json::object(),
                   true,
                   true,
                   {"getFactory", "create factory"},
                   nullptr},
        LoaderCase{"RefusingBundleEntry", kFixture, kRefuse, false, false, {"entry bundleEntry bundle"}, nullptr},
        LoaderCase{"RefusingModuleEntry",
                   kFixtureModuleEntry,
                   kRefuse,
                   false,
                   false,
                   {"entry ModuleEntry own-handle"},
                   nullptr},
        LoaderCase{"NoFactoryExportedStillExits",
                   kFixtureNoFactory,
                   json::object(),
                   true,
                   false,
                   {"entry bundleEntry bundle"},
                   "exit bundleExit"},
        LoaderCase{"NullFactoryStillExits",
                   kFixture,
                   {{"factoryNull", true}},
                   true,
                   false,
                   {"entry bundleEntry bundle", "getFactory"},
                   "exit bundleExit"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZoqModulePaths, NoBundleOrNoLoadableExecutableLeavesNoFactory)
{
    TempDir dir;
    ZoqModule missing((dir / "Missing.zoq3").c_str());
    EXPECT_EQ(missing.bundle, nullptr);
    EXPECT_EQ(missing.factory, nullptr);

    ZoqModule empty("");
    EXPECT_EQ(empty.bundle, nullptr);

    WriteFile(dir / "Text.zoq3", "not a shared object");
    ZoqModule text((dir / "Text.zoq3").c_str());
    EXPECT_NE(text.bundle, nullptr);
    EXPECT_EQ(text.factory, nullptr);
    EXPECT_FALSE(text.isValid());
}

}  // namespace

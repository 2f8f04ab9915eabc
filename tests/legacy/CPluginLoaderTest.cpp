#include "legacy/CPluginLoader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "BundleTestSupport.h"
#include "LegacyFixture.h"

namespace {

using zoqtest::LegacyFixture;
using zoqtest::PlistForm;

// The address the executable at `file` exports as `symbol`, or null.
void* Exported(const std::filesystem::path& file, const char* symbol)
{
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return nullptr;
    }
    void* address = dlsym(handle, symbol);
    dlclose(handle);
    return address;
}

TEST(CPluginLoader, PathsThatDoNotSplitFailBeforeAnyBundleWork)
{
    for (const char* path : {"", "Plug.bundle", "plugins/Plug.bundle", ":Plug.bundle"}) {
        CPluginLoader loader;
        EXPECT_FALSE(loader.LoadZOQLibrary(path)) << path;
        EXPECT_EQ(loader.GetZOQiName(), "") << path;
        EXPECT_EQ(loader.GetMainEntry(), nullptr) << path;
    }
}

TEST(CPluginLoader, NoBundleAndBundleWithoutExecutableBothFail)
{
    zoqtest::TempDir temp;
    std::filesystem::create_directories(temp / "Hollow.bundle" / "Contents");
    zoqtest::WriteFile(temp / "Broken.bundle" / "Contents" / zoqtest::MachineFolder() / "Broken.so", "text");
    for (const char* bundle : {"Missing.bundle", "Hollow.bundle", "Broken.bundle"}) {
        CPluginLoader loader;
        EXPECT_FALSE(loader.LoadZOQLibrary((temp / bundle).string())) << bundle;
        EXPECT_EQ(loader.GetMainEntry(), nullptr) << bundle;
        EXPECT_EQ(loader.GetZOQiName(), std::filesystem::path(bundle).stem().string()) << bundle;
    }
}

TEST(CPluginLoader, LoadedBundleStaysLoadedUntilTheLoaderEnds)
{
    LegacyFixture plugin;
    {
        CPluginLoader loader;
        ASSERT_TRUE(loader.LoadZOQLibrary(plugin.Bundle().string()));
        EXPECT_TRUE(zoqtest::IsLoaded(plugin.Executable()));
    }
    EXPECT_FALSE(zoqtest::IsLoaded(plugin.Executable()));
    EXPECT_EQ(plugin.Log(), (std::vector<std::string>{"load", "unload"}));
}

TEST(CPluginLoader, WithoutAUsableBundleNameThePathNamesTheInstrument)
{
    for (const char* bundle : {"Soft Piano.bundle", "Synth.Pro.bundle", "Plain"}) {
        LegacyFixture plugin("LegacyMain.bundle", bundle);
        CPluginLoader loader;
        ASSERT_TRUE(loader.LoadZOQLibrary(plugin.Bundle().string())) << bundle;
        EXPECT_EQ(loader.GetZOQiName(), plugin.Bundle().stem().string());
    }
}

TEST(CPluginLoader, UsesTheBundleNameOnlyWhenItIsAsciiAndFits)
{
    struct Case {
        std::string bundleName;
        PlistForm form;
        std::string expected;
    };
    const std::string longest(255, 'k');
    const Case cases[] = {
        {"Grand Keys", PlistForm::Xml, "Grand Keys"},
        {"Grand Keys", PlistForm::Binary, "Grand Keys"},
        {longest, PlistForm::Xml, longest},
        {longest, PlistForm::Binary, longest},
        {longest + "k", PlistForm::Xml, "Plug"},
        {longest + "k", PlistForm::Binary, "Plug"},
        {"Caf\xC3\xA9 Organ", PlistForm::Xml, "Plug"},
        {"Caf\xC3\xA9 Organ", PlistForm::Binary, "Plug"},
    };
    for (const Case& c : cases) {
        LegacyFixture plugin;
        zoqtest::WriteInfoPlist(plugin.Bundle(), {{"CFBundleName", c.bundleName}}, c.form);
        CPluginLoader loader;
        ASSERT_TRUE(loader.LoadZOQLibrary(plugin.Bundle().string()));
        EXPECT_EQ(loader.GetZOQiName(), c.expected) << c.bundleName.size();
    }
}

TEST(CPluginLoader, LooksForZOQPluginMainFirstThenMainMacho)
{
    struct Case {
        const char* fixture;
        const char* expected;  // null: no entry
    };
    const Case cases[] = {
        {"LegacyBoth.bundle", "ZOQPluginMain"},
        {"LegacyMain.bundle", "ZOQPluginMain"},
        {"LegacyMacho.bundle", "main_macho"},
        {"LegacyNone.bundle", nullptr},
    };
    for (const Case& c : cases) {
        LegacyFixture plugin(c.fixture);
        CPluginLoader loader;
        ASSERT_TRUE(loader.LoadZOQLibrary(plugin.Bundle().string())) << c.fixture;
        void* expected = c.expected != nullptr ? Exported(plugin.Executable(), c.expected) : nullptr;
        EXPECT_TRUE(c.expected == nullptr || expected != nullptr) << c.fixture;
        EXPECT_EQ(loader.GetMainEntry(), expected) << c.fixture;
    }
}

}  // namespace

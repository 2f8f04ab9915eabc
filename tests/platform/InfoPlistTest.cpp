#include "platform/InfoPlist.h"

#include <gtest/gtest.h>

#include "BundleTestSupport.h"
#include "TestSupport.h"

namespace {

TEST(InfoPlist, ReadsTopLevelStringsOfBothForms)
{
    for (auto form : {zoqtest::PlistForm::Xml, zoqtest::PlistForm::Binary}) {
        zoqtest::TempDir temp;
        zoqtest::WriteInfoPlist(temp.path(), {{"CFBundlePackageType", "BNDL"}, {"CFBundleName", "\xC3\xA9t\xC3\xA9"}},
                                form);
        InfoPlist info;
        ASSERT_TRUE(info.LoadFromBundle(temp.path().string()));
        EXPECT_EQ(info.GetString("CFBundlePackageType"), "BNDL");
        EXPECT_EQ(info.GetString("CFBundleName"), "\xC3\xA9t\xC3\xA9");
        EXPECT_EQ(info.GetString("CFBundleExecutable"), std::nullopt);
    }
}

TEST(InfoPlist, SkipsValuesThatAreNotStringsAndRefusesOtherFiles)
{
    zoqtest::TempDir temp;
    std::filesystem::path file = temp / "Info.plist";
    zoqtest::WriteFile(file, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                             "<key>Count</key><integer>3</integer><key>Kind</key><string>BNDL</string>"
                             "<key>Nested</key><dict><key>Inner</key><string>x</string></dict></dict></plist>");
    InfoPlist info;
    ASSERT_TRUE(info.Load(file.string()));
    EXPECT_EQ(info.GetString("Count"), std::nullopt);
    EXPECT_EQ(info.GetString("Inner"), std::nullopt);
    EXPECT_EQ(info.GetString("Kind"), "BNDL");

    zoqtest::WriteFile(file, "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>");
    EXPECT_FALSE(info.Load(file.string()));
    EXPECT_EQ(info.GetString("Kind"), std::nullopt);
    EXPECT_FALSE(info.Load((temp / "missing").string()));
    EXPECT_FALSE(info.Load(temp.path().string()));
}

}  // namespace

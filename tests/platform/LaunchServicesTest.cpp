/*
 * Checks the type code and flags that LSCopyItemInfoForRef reports for bundles, plain files and
 * links. Each test lays out a small folder tree, and most go through InfoFor, which turns the path
 * into an FSRef and then asks about that reference. The type code is four bytes taken from
 * Contents/PkgInfo or, failing that, from the package type in Contents/Info.plist. Output records
 * start with junk values, so a zero in the answer shows that the call itself wrote it.
 */
#include "platform/LaunchServices.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A type code is its four characters read as one big-endian number: B is 0x42, N 0x4E, D 0x44 and
// L 0x4C.
constexpr OSType kBNDL = 0x424E444C;

// The package type goes into the XML unescaped, so it must not contain markup characters.
std::string XmlInfoPlist(const std::string& packageType)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict>\n"
           "<key>CFBundleName</key><string>Piano</string>\n"
           "<key>CFBundlePackageType</key><string>" +
           packageType +
           "</string>\n"
           "</dict></plist>\n";
}

std::string BinaryInfoPlist(const std::string& packageType)
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundlePackageType", plist_new_string(packageType.c_str()));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // plist_to_bin hands out a buffer of its own, which is copied by length because it holds zero
    // bytes, and then freed apart from the tree.
    std::string content(bytes, length);
    free(bytes);
    plist_free(root);
    return content;
}

struct Answer {
    OSStatus result;
    LSItemInfoRecord info;
};

Answer InfoFor(const fs::path& path, LSRequestedInfo which = kLSRequestAllInfo)
{
    FSRef ref;
    // EXPECT and not ASSERT, since ASSERT returns without a value and so works only in functions
    // that return void.
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr), noErr) << path;
    Answer answer{};
    // Neither junk value is a result the tests expect, so a field the call leaves untouched shows
    // up as a failure.
    answer.info.filetype = 0xdeadbeef;
    answer.info.flags = 0xdeadbeef;
    answer.result = LSCopyItemInfoForRef(&ref, which, &answer.info);
    return answer;
}

TEST(LaunchServicesTest, TypeCodeOfAFolderComesFromPkgInfoThenInfoPlist)
{
    struct Case {
        const char* name;
        const char* pkgInfo;    // null: no PkgInfo
        std::string infoPlist;  // empty: no Info.plist
        OSType expected;
    };
    // PkgInfo counts once it has four bytes, and only the first four are used: "APPLabcd" gives
    // 0x4150504C. With three bytes, "BND", it is passed over and Info.plist decides. The package
    // type there must be exactly four bytes long, so both "BNDLX" and "BND" give 0.
    const std::vector<Case> cases = {
        {"nothing", nullptr, "", 0},
        {"pkginfo", "BNDL????", "", kBNDL},
        {"pkginfo-four-bytes", "BNDL", "", kBNDL},
        {"pkginfo-other", "APPLabcd", "", 0x4150504C},
        {"pkginfo-wins", "APPL????", XmlInfoPlist("BNDL"), 0x4150504C},
        {"pkginfo-short", "BND", XmlInfoPlist("BNDL"), kBNDL},
        {"pkginfo-empty", "", "", 0},
        {"xml", nullptr, XmlInfoPlist("BNDL"), kBNDL},
        {"binary", nullptr, BinaryInfoPlist("BNDL"), kBNDL},
        {"plist-five", nullptr, XmlInfoPlist("BNDLX"), 0},
        {"plist-three", nullptr, XmlInfoPlist("BND"), 0},
        {"plist-empty", nullptr, XmlInfoPlist(""), 0},
        {"plist-broken", nullptr, "<plist><dict><key>CFBundlePackageType", 0},
        // Four bytes of UTF-8 text, two characters: the length counts bytes.
        {"plist-bytes", nullptr, XmlInfoPlist("\xC3\xA9\xC3\xA9"), 0xC3A9C3A9},
    };
    zoqtest::TempDir temp;
    for (const auto& c : cases) {
        const fs::path folder = temp / (std::string(c.name) + ".bundle");
        // Contents is made for every case, so "nothing" is a folder with an empty Contents, not
        // one without it.
        fs::create_directories(folder / "Contents");
        if (c.pkgInfo != nullptr) {
            zoqtest::WriteFile(folder / "Contents/PkgInfo", c.pkgInfo);
        }
        if (!c.infoPlist.empty()) {
            zoqtest::WriteFile(folder / "Contents/Info.plist", c.infoPlist);
        }
        const Answer answer = InfoFor(folder);
        EXPECT_EQ(answer.result, noErr) << c.name;
        EXPECT_EQ(answer.info.filetype, c.expected) << c.name;
        EXPECT_TRUE(answer.info.flags & kLSItemInfoIsContainer) << c.name;
        // A folder counts as a package exactly when a type code was found; the name ending in
        // .bundle is not enough.
        EXPECT_EQ(bool(answer.info.flags & kLSItemInfoIsPackage), c.expected != 0) << c.name;
    }
}

TEST(LaunchServicesTest, OnlyFoldersHaveTypeCodes)
{
    zoqtest::TempDir temp;
    // A plain file beside bundle files of its own name is still a plain file.
    zoqtest::WriteFile(temp / "file.bundle", "BNDL????");
    // Writing a file below PkgInfo makes PkgInfo a directory, which must read as no type code
    // rather than as an error.
    zoqtest::WriteFile(temp / "odd.bundle/Contents/PkgInfo/inside", "");  // PkgInfo is a folder
    const Answer file = InfoFor(temp / "file.bundle");
    EXPECT_EQ(file.result, noErr);
    EXPECT_EQ(file.info.filetype, 0u);
    EXPECT_EQ(file.info.flags, LSItemInfoFlags{kLSItemInfoIsPlainFile});
    EXPECT_EQ(InfoFor(temp / "odd.bundle").info.filetype, 0u);
}

TEST(LaunchServicesTest, ALinkToABundleAnswersForTheBundle)
{
    zoqtest::TempDir temp;
    zoqtest::WriteFile(temp / "real.bundle/Contents/PkgInfo", "BNDL????");
    fs::create_directory_symlink(temp / "real.bundle", temp / "link.bundle");
    const Answer answer = InfoFor(temp / "link.bundle");
    EXPECT_EQ(answer.result, noErr);
    EXPECT_EQ(answer.info.filetype, kBNDL);
    // The flags mix both ends of the link: container and package come from the folder it leads to,
    // symlink from the path that was asked about.
    EXPECT_EQ(answer.info.flags, LSItemInfoFlags{kLSItemInfoIsContainer | kLSItemInfoIsPackage | kLSItemInfoIsSymlink});
}

TEST(LaunchServicesTest, FillsOnlyWhatIsAskedFor)
{
    zoqtest::TempDir temp;
    zoqtest::WriteFile(temp / "a.bundle/Contents/PkgInfo", "BNDL????");
    const Answer typeOnly = InfoFor(temp / "a.bundle", kLSRequestTypeCode);
    EXPECT_EQ(typeOnly.info.filetype, kBNDL);
    // The field held junk before the call, so what was not asked for is cleared, not left alone.
    EXPECT_EQ(typeOnly.info.flags, 0u);
    const Answer flagsOnly = InfoFor(temp / "a.bundle", kLSRequestBasicFlags);
    EXPECT_EQ(flagsOnly.info.filetype, 0u);
    EXPECT_NE(flagsOnly.info.flags, 0u);
    // The search asks with every bit set.
    EXPECT_EQ(InfoFor(temp / "a.bundle", static_cast<LSRequestedInfo>(-1)).info.filetype, kBNDL);
}

TEST(LaunchServicesTest, FailureLeavesTheTypeCodeZero)
{
    zoqtest::TempDir temp;
    zoqtest::WriteFile(temp / "gone.bundle/Contents/PkgInfo", "BNDL????");
    FSRef ref;
    const std::string path = (temp / "gone.bundle").string();
    // The reference has to be made while the folder still exists; removing the folder afterwards
    // leaves a reference that leads nowhere.
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr), noErr);
    fs::remove_all(temp / "gone.bundle");
    LSItemInfoRecord info{0xffffffff, 0xffffffff};
    EXPECT_EQ(LSCopyItemInfoForRef(&ref, kLSRequestAllInfo, &info), kFSErrorNotFound);
    // The record is cleared even though the call fails, so a caller that ignores the result does
    // not act on stale values.
    EXPECT_EQ(info.filetype, 0u);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(LSCopyItemInfoForRef(nullptr, kLSRequestAllInfo, &info), kFSErrorBadArgument);
    EXPECT_EQ(LSCopyItemInfoForRef(&ref, kLSRequestAllInfo, nullptr), kFSErrorBadArgument);
}

}  // namespace

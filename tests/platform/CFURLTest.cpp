#include "platform/CFURL.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "BundleTestSupport.h"
#include "TestSupport.h"
#include "platform/CFBundle.h"

namespace {

// Whether a bundle made from `url` loads; releases both.
bool LoadsThrough(CFURLRef url)
{
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    bool loaded = bundle != nullptr && CFBundleLoadExecutable(bundle);
    if (bundle != nullptr) {
        CFRelease(bundle);
    }
    if (url != nullptr) {
        CFRelease(url);
    }
    return loaded;
}

CFURLRef UrlFromBytes(const std::string& bytes, CFIndex length, Boolean isDirectory = true)
{
    return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()),
                                                   length, isDirectory);
}

TEST(CFURL, RawBytesNameAPathInAnyEncoding)
{
    zoqtest::TempDir temp;
    std::string latin1 = (temp / "Pi\xE9"
                                 "ce.bundle")
                             .string();  // not UTF-8
    zoqtest::PlaceExecutable(latin1, "LegacyNone.bundle",
                             "Pi\xE9"
                             "ce");
    EXPECT_TRUE(LoadsThrough(UrlFromBytes(latin1, static_cast<CFIndex>(latin1.size()))));
    EXPECT_TRUE(LoadsThrough(UrlFromBytes(latin1, static_cast<CFIndex>(latin1.size()), false)));

    std::string longer = latin1 + "/junk";
    EXPECT_TRUE(LoadsThrough(UrlFromBytes(longer, static_cast<CFIndex>(latin1.size()))));
}

TEST(CFURL, RefusesEmptyOrBrokenInput)
{
    std::string withZero("/tmp\0/x", 7);
    EXPECT_EQ(UrlFromBytes(withZero, 7), nullptr);
    EXPECT_EQ(UrlFromBytes("/tmp", 0), nullptr);
    EXPECT_EQ(UrlFromBytes("/tmp", -1), nullptr);
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, nullptr, 4, true), nullptr);

    CFStringRef empty = CFStringCreateWithCString(kCFAllocatorDefault, "", kCFStringEncodingUTF8);
    EXPECT_EQ(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, empty, kCFURLPOSIXPathStyle, false), nullptr);
    EXPECT_EQ(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, empty, 7, false), nullptr);
    CFRelease(empty);
    EXPECT_EQ(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, nullptr, kCFURLPOSIXPathStyle, false), nullptr);
}

TEST(CFURL, PathStringsInUtf8NameTheirBundle)
{
    zoqtest::TempDir temp;
    std::filesystem::path bundle = temp / "S\xC3\xB8"
                                          "ft Piano.bundle";
    zoqtest::PlaceExecutable(bundle, "LegacyNone.bundle",
                             "S\xC3\xB8"
                             "ft Piano");
    CFStringRef path = CFStringCreateWithCString(kCFAllocatorDefault, bundle.c_str(), kCFStringEncodingUTF8);
    ASSERT_NE(path, nullptr);  // NOLINT(clang-analyzer-osx.cocoa.RetainCount): returns only when null
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, false);
    CFRelease(path);
    EXPECT_TRUE(LoadsThrough(url));
}

TEST(CFURL, RelativePathsAreTakenAgainstTheCurrentDirectoryWhenMade)
{
    zoqtest::TempDir temp;
    zoqtest::PlaceExecutable(temp / "Rel.bundle", "LegacyNone.bundle", "Rel");
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    CFURLRef url = UrlFromBytes("Rel.bundle", 10);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(LoadsThrough(url));
}

}  // namespace

#include "platform/CFString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct StringHolder {
    explicit StringHolder(CFStringRef made) : string(made) {}
    ~StringHolder() { CFRelease(string); }
    CFStringRef string;
};

TEST(CFString, CreatesFromWellFormedTextAndRefusesMalformedBytes)
{
    struct Case {
        const char* text;
        CFStringEncoding encoding;
        bool made;
    };
    const Case cases[] = {
        {"/plugins/Soft Piano.bundle", kCFStringEncodingUTF8, true},
        {"", kCFStringEncodingUTF8, true},
        {"S\xC3\xB8"
         "ft \xE2\x82\xAC \xF0\x9F\x8E\xB9",
         kCFStringEncodingUTF8, true},
        {"\xFF", kCFStringEncodingUTF8, false},              // never a UTF-8 byte
        {"\xC0\x80", kCFStringEncodingUTF8, false},          // overlong zero
        {"\xE0\x80\xAF", kCFStringEncodingUTF8, false},      // overlong slash
        {"\xED\xA0\x80", kCFStringEncodingUTF8, false},      // surrogate
        {"\xF4\x90\x80\x80", kCFStringEncodingUTF8, false},  // above U+10FFFF
        {"ab\xE2\x82", kCFStringEncodingUTF8, false},        // cut short
        {"\x80", kCFStringEncodingUTF8, false},              // lone continuation
        {"plain", kCFStringEncodingASCII, true},
        {"caf\xC3\xA9", kCFStringEncodingASCII, false},
        {"plain", 0xDEAD, false},
    };
    for (const Case& c : cases) {
        StringHolder made(CFStringCreateWithCString(kCFAllocatorDefault, c.text, c.encoding));
        EXPECT_EQ(made.string != nullptr, c.made) << c.text;
    }
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(CFString, GetCStringInAsciiNeedsAsciiTextThatFitsWithItsTerminator)
{
    struct Case {
        std::string text;
        bool copied;
    };
    const Case cases[] = {
        {std::string(255, 'a'), true}, {std::string(256, 'a'), false}, {"", true},
        {"Soft Piano", true},          {"Caf\xC3\xA9", false},         {"\xE2\x82\xAC", false},
    };
    for (const Case& c : cases) {
        StringHolder made(CFStringCreateWithCString(kCFAllocatorDefault, c.text.c_str(), kCFStringEncodingUTF8));
        ASSERT_NE(made.string, nullptr);
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        Boolean copied = CFStringGetCString(made.string, buffer, sizeof buffer, kCFStringEncodingASCII);
        EXPECT_EQ(copied != 0, c.copied) << c.text.size();
        EXPECT_EQ(std::string(buffer, strnlen(buffer, sizeof buffer)), c.copied ? c.text : "");
    }
}

TEST(CFString, GetCStringInUtf8KeepsEveryByteAndChecksTheSize)
{
    const char* text = "S\xC3\xB8"
                       "ft";  // 5 bytes
    StringHolder made(CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8));
    char buffer[8];
    EXPECT_TRUE(CFStringGetCString(made.string, buffer, 6, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, text);
    EXPECT_FALSE(CFStringGetCString(made.string, buffer, 5, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "");
}

TEST(CFString, GetCStringRefusesMissingArguments)
{
    StringHolder made(CFStringCreateWithCString(kCFAllocatorDefault, "a", kCFStringEncodingUTF8));
    char buffer[4] = "zz";
    EXPECT_FALSE(CFStringGetCString(nullptr, buffer, sizeof buffer, kCFStringEncodingASCII));
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(CFStringGetCString(made.string, nullptr, 4, kCFStringEncodingASCII));
    buffer[0] = 'z';
    EXPECT_FALSE(CFStringGetCString(made.string, buffer, 0, kCFStringEncodingASCII));
    EXPECT_EQ(buffer[0], 'z');
}

TEST(CFString, ConstantsAreSharedAndSurviveRelease)
{
    CFStringRef first = CFSTR("ZOQPluginMain");
    EXPECT_EQ(first, CFSTR("ZOQPluginMain"));
    EXPECT_NE(first, CFSTR("main_macho"));
    // Released on purpose: a constant is not owned and ignores the release.
    CFRelease(first);  // NOLINT(clang-analyzer-osx.cocoa.RetainCount)
    CFRelease(first);
    char buffer[32];
    ASSERT_TRUE(CFStringGetCString(CFSTR("ZOQPluginMain"), buffer, sizeof buffer, kCFStringEncodingASCII));
    EXPECT_STREQ(buffer, "ZOQPluginMain");
}

}  // namespace

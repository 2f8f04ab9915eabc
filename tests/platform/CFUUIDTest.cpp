#include "platform/CFUUID.h"

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string BytesOf(CFUUIDRef uuid)
{
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
    std::string out(16, '\0');
    std::memcpy(out.data(), &bytes, 16);
    return out;
}

}  // namespace

TEST(CFUUID, NewIdentifiersAreVersion4Variant1AndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
        ASSERT_NE(uuid, nullptr);  // NOLINT(clang-analyzer-osx.cocoa.RetainCount): returns only when null
        std::string bytes = BytesOf(uuid);
        CFRelease(uuid);
        EXPECT_EQ(static_cast<unsigned char>(bytes[6]) >> 4, 0x4);
        EXPECT_EQ(static_cast<unsigned char>(bytes[8]) >> 6, 0x2);
        EXPECT_TRUE(seen.insert(bytes).second) << "identifier repeated";
    }
}

TEST(CFUUID, BytesAreStableForOneObject)
{
    CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
    ASSERT_NE(uuid, nullptr);  // NOLINT(clang-analyzer-osx.cocoa.RetainCount): returns only when null
    EXPECT_EQ(BytesOf(uuid), BytesOf(uuid));
    CFRelease(uuid);
}

TEST(CFUUID, NullIdentifierGivesZeroBytes)
{
    EXPECT_EQ(BytesOf(nullptr), std::string(16, '\0'));
}

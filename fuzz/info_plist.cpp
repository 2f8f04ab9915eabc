// Information property lists of any bytes, read the way the probe reads
// them: the bytes become Contents/Info.plist (and, when the first byte asks,
// Contents/PkgInfo) of a bundle folder, which the platform layer opens with
// CFBundleCreate and asks for its name, its executable's name and its package
// type. Whatever the file holds, a value that comes back is a string that
// converts within its buffer, and the package type is four bytes or zero.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTempDir.h"
#include "platform/CFBundle.h"
#include "platform/Files.h"
#include "platform/LaunchServices.h"

namespace {

void CheckValue(CFBundleRef bundle, CFStringRef key)
{
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, key);
    if (value == nullptr) {
        return;
    }
    // Never written past its size, whatever the text holds.
    char small[8 + 8];
    std::memset(small, 0x5A, sizeof small);
    CFStringGetCString(static_cast<CFStringRef>(value), small, 8, kCFStringEncodingUTF8);
    ZOQ_FUZZ_CHECK(std::memchr(small, 0, 8) != nullptr);
    for (size_t i = 8; i < sizeof small; ++i) {
        ZOQ_FUZZ_CHECK(small[i] == 0x5A);
    }
    char large[4096];
    CFStringGetCString(static_cast<CFStringRef>(value), large, sizeof large, kCFStringEncodingUTF8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zoqfuzz::FuzzInput input(data, size);
    const uint8_t mode = input.Byte();
    const std::string pkgInfo = (mode & 1) ? input.Bytes(16) : std::string();
    const std::string plist = input.Rest();

    const std::filesystem::path bundlePath = zoqfuzz::TempDir() / "Fuzz.bundle";
    const std::filesystem::path contents = bundlePath / "Contents";
    std::filesystem::create_directories(contents);
    zoqfuzz::WriteBytes(contents / "Info.plist", plist);
    std::error_code ignored;
    std::filesystem::remove(contents / "PkgInfo", ignored);
    if (mode & 1) {
        zoqfuzz::WriteBytes(contents / "PkgInfo", pkgInfo);
    }

    const std::string path = bundlePath.string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()), static_cast<CFIndex>(path.size()), true);
    ZOQ_FUZZ_CHECK(url != nullptr);
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    ZOQ_FUZZ_CHECK(bundle != nullptr);  // a folder is a bundle whatever its list holds
    CheckValue(bundle, kCFBundleNameKey);
    CheckValue(bundle, kCFBundleExecutableKey);
    CFRelease(bundle);

    FSRef ref;
    Boolean isDirectory = false;
    ZOQ_FUZZ_CHECK(FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, &isDirectory) == 0);
    LSItemInfoRecord info;
    LSCopyItemInfoForRef(&ref, kLSRequestTypeCode, &info);
    if (mode & 1) {
        // PkgInfo wins when it has four bytes to give.
        if (pkgInfo.size() >= 4) {
            const auto b = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(pkgInfo[i])); };
            const uint32_t code = (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
            if (code != 0) {
                ZOQ_FUZZ_CHECK(info.filetype == code);
            }
        }
    }
    return 0;
}

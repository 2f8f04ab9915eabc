#include "platform/CFURL.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/CFStringObject.h"
#include "platform/CFURLObject.h"

namespace {

// An absolute form of `path`: unchanged when it starts with "/", else
// joined to the current directory. Null when the current directory cannot
// be named.
CFURLObject* MakeFileUrl(std::string path, bool isDirectory)
{
    if (path.front() != '/') {
        char* current = getcwd(nullptr, 0);
        if (current == nullptr) {
            return nullptr;
        }
        std::string base(current);
        free(current);
        if (base.back() != '/') {
            base += '/';
        }
        path.insert(0, base);
    }
    return new CFURLObject(std::move(path), isDirectory);
}

}  // namespace

extern "C" {

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory)
{
    if (filePath == nullptr || pathStyle != kCFURLPOSIXPathStyle) {
        return nullptr;
    }
    const std::string& path = CFStringText(filePath);
    if (path.empty() || path.find('\0') != std::string::npos) {
        return nullptr;
    }
    return MakeFileUrl(path, isDirectory != 0);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufferLength,
                                                 Boolean isDirectory)
{
    if (buffer == nullptr || bufferLength <= 0) {
        return nullptr;
    }
    std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufferLength));
    if (path.find('\0') != std::string::npos) {
        return nullptr;
    }
    return MakeFileUrl(std::move(path), isDirectory != 0);
}

}  // extern "C"

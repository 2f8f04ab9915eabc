#include "legacy/CPluginLoader.h"

#include "filesearch/CFileSearch.h"

namespace {

// The bundle's own name is copied into a buffer of this size, so at most
// 255 characters of it are used.
constexpr CFIndex kBundleNameBufferSize = 256;

}  // namespace

CPluginLoader::CPluginLoader() : bundle(nullptr) {}

CPluginLoader::~CPluginLoader()
{
    if (bundle != nullptr) {
        CFBundleUnloadExecutable(bundle);
        CFRelease(bundle);
    }
}

bool CPluginLoader::LoadZOQLibrary(const std::string& path)
{
    return LoadZOQLibrary(path, nullptr);
}

bool CPluginLoader::LoadZOQLibrary(const std::string& path, std::string* error)
{
    if (path.empty()) {
        return Fail(error, "the path is empty");
    }
    if (!CFileSearch::SplitPath(&path, nullptr, &name, nullptr, false)) {
        return Fail(error, "the path is not absolute");
    }
    CFStringRef pathString = CFStringCreateWithCString(kCFAllocatorDefault, path.c_str(), kCFStringEncodingUTF8);
    if (pathString == nullptr) {
        return Fail(error, "the path cannot be made a string");
    }
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, pathString, kCFURLPOSIXPathStyle, false);
    CFRelease(pathString);
    if (url == nullptr) {
        return Fail(error, "the path cannot be made a URL");
    }
    bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    if (bundle == nullptr) {
        return Fail(error, "no bundle at " + path + ": nothing is there, or neither a folder nor a regular file");
    }
    if (!CFBundleLoadExecutable(bundle)) {
        return Fail(error, std::string("the executable cannot be loaded: ") + CFBundleGetLoadErrorText(bundle));
    }
    auto bundleName = static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleNameKey));
    char buffer[kBundleNameBufferSize];
    if (bundleName != nullptr &&
        CFStringGetCString(bundleName, buffer, kBundleNameBufferSize, kCFStringEncodingASCII)) {
        name = buffer;
    }
    return true;
}

void* CPluginLoader::GetMainEntry() const
{
    return GetMainEntry(nullptr);
}

void* CPluginLoader::GetMainEntry(const char** entryName) const
{
    const char* found = nullptr;
    void* entry = nullptr;
    if (bundle != nullptr) {
        entry = CFBundleGetFunctionPointerForName(bundle, CFSTR("ZOQPluginMain"));
        found = "ZOQPluginMain";
        if (entry == nullptr) {
            entry = CFBundleGetFunctionPointerForName(bundle, CFSTR("main_macho"));
            found = "main_macho";
        }
    }
    if (entryName != nullptr) {
        *entryName = entry != nullptr ? found : nullptr;
    }
    return entry;
}

bool CPluginLoader::Fail(std::string* error, const std::string& message)
{
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

std::string CPluginLoader::GetZOQiName() const
{
    return name;
}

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
    if (path.empty()) {
        return false;
    }
    if (!CFileSearch::SplitPath(&path, nullptr, &name, nullptr, false)) {
        return false;
    }
    CFStringRef pathString = CFStringCreateWithCString(kCFAllocatorDefault, path.c_str(), kCFStringEncodingUTF8);
    if (pathString == nullptr) {
        return false;
    }
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, pathString, kCFURLPOSIXPathStyle, false);
    CFRelease(pathString);
    if (url == nullptr) {
        return false;
    }
    bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    if (bundle == nullptr) {
        return false;
    }
    if (!CFBundleLoadExecutable(bundle)) {
        return false;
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
    if (bundle == nullptr) {
        return nullptr;
    }
    if (void* entry = CFBundleGetFunctionPointerForName(bundle, CFSTR("ZOQPluginMain"))) {
        return entry;
    }
    return CFBundleGetFunctionPointerForName(bundle, CFSTR("main_macho"));
}

std::string CPluginLoader::GetZOQiName() const
{
    return name;
}

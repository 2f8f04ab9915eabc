#include "hosting/ZoqModule.h"

#include <cstring>

#include "platform/CFURL.h"

namespace Orvanta {

namespace {

using BundleEntryProc = bool (*)(CFBundleRef);
using ModuleEntryProc = bool (*)(void*);
using GetPluginFactoryProc = IPluginFactory2* (*)();
using ExitProc = bool (*)();

}  // namespace

ZoqModule::ZoqModule(const char* path)
{
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path),
                                                           static_cast<CFIndex>(std::strlen(path)), true);
    if (url == nullptr) {
        return;
    }
    bundle = CFBundleCreate(kCFAllocatorDefault, url);
    GetPluginFactoryProc getFactory = nullptr;
    if (bundle != nullptr && CFBundleLoadExecutable(bundle)) {
        if (!Enter()) {
            CFRelease(bundle);
            bundle = nullptr;
        }
        if (bundle != nullptr) {
            getFactory = reinterpret_cast<GetPluginFactoryProc>(
                CFBundleGetFunctionPointerForName(bundle, CFSTR("GetPluginFactory")));
        }
    }
    CFRelease(url);
    if (getFactory != nullptr) {
        factory = getFactory();
    }
}

// Lets the module accept or refuse; a module without an entry accepts.
bool ZoqModule::Enter()
{
    auto bundleEntry =
        reinterpret_cast<BundleEntryProc>(CFBundleGetFunctionPointerForName(bundle, CFSTR("bundleEntry")));
    if (bundleEntry != nullptr) {
        return bundleEntry(bundle);
    }
    auto moduleEntry =
        reinterpret_cast<ModuleEntryProc>(CFBundleGetFunctionPointerForName(bundle, CFSTR("ModuleEntry")));
    if (moduleEntry != nullptr) {
        return moduleEntry(CFBundleGetExecutableHandle(bundle));
    }
    return true;
}

ZoqModule::~ZoqModule()
{
    if (factory != nullptr) {
        factory->release();
    }
    if (bundle != nullptr) {
        Exit();
        CFRelease(bundle);
    }
}

void ZoqModule::Exit()
{
    auto bundleExit = reinterpret_cast<ExitProc>(CFBundleGetFunctionPointerForName(bundle, CFSTR("bundleExit")));
    if (bundleExit == nullptr) {
        bundleExit = reinterpret_cast<ExitProc>(CFBundleGetFunctionPointerForName(bundle, CFSTR("ModuleExit")));
    }
    if (bundleExit != nullptr) {
        bundleExit();
    }
}

}  // namespace Orvanta

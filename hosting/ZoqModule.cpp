#include "hosting/ZoqModule.h"

#include <cstring>
#include <string>

#include "platform/CFURL.h"

namespace Orvanta {

namespace {

using BundleEntryProc = bool (*)(CFBundleRef);
using ModuleEntryProc = bool (*)(void*);
using GetPluginFactoryProc = IPluginFactory2* (*)();
using ExitProc = bool (*)();

}  // namespace

ZoqModule::ZoqModule(const char* path) : ZoqModule(path, nullptr) {}

ZoqModule::ZoqModule(const char* path, IModuleProbeListener* listener) : listener(listener)
{
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path),
                                                           static_cast<CFIndex>(std::strlen(path)), true);
    if (url == nullptr) {
        Fail("load", "the path cannot be made a URL");
        return;
    }
    Step("load");
    bundle = CFBundleCreate(kCFAllocatorDefault, url);
    GetPluginFactoryProc getFactory = nullptr;
    if (bundle == nullptr) {
        Fail("load",
             std::string("no bundle at ") + path + ": nothing is there, or neither a folder nor a regular file");
    } else if (!CFBundleLoadExecutable(bundle)) {
        Fail("load", std::string("the executable cannot be loaded: ") + CFBundleGetLoadErrorText(bundle));
    } else {
        if (!Enter()) {
            CFRelease(bundle);
            bundle = nullptr;
        }
        if (bundle != nullptr) {
            getFactory = reinterpret_cast<GetPluginFactoryProc>(
                CFBundleGetFunctionPointerForName(bundle, CFSTR("GetPluginFactory")));
            if (getFactory == nullptr) {
                Fail("factory", "the executable exports no GetPluginFactory");
            }
        }
    }
    CFRelease(url);
    if (getFactory != nullptr) {
        Step("factory");
        factory = getFactory();
        if (factory == nullptr) {
            Fail("factory", "GetPluginFactory returned no factory");
        }
    }
}

// Lets the module accept or refuse; a module without an entry accepts.
bool ZoqModule::Enter()
{
    auto bundleEntry =
        reinterpret_cast<BundleEntryProc>(CFBundleGetFunctionPointerForName(bundle, CFSTR("bundleEntry")));
    if (bundleEntry != nullptr) {
        Step("entry");
        if (!bundleEntry(bundle)) {
            Fail("entry", "bundleEntry refused the module: it answered false");
            return false;
        }
        return true;
    }
    auto moduleEntry =
        reinterpret_cast<ModuleEntryProc>(CFBundleGetFunctionPointerForName(bundle, CFSTR("ModuleEntry")));
    if (moduleEntry != nullptr) {
        Step("entry");
        if (!moduleEntry(CFBundleGetExecutableHandle(bundle))) {
            Fail("entry", "ModuleEntry refused the module: it answered false");
            return false;
        }
    }
    return true;
}

ZoqModule::~ZoqModule()
{
    if (factory != nullptr || bundle != nullptr) {
        Step("exit");
    }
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

void ZoqModule::Step(const char* step)
{
    if (listener != nullptr) {
        listener->OnStep(step);
    }
}

void ZoqModule::Fail(const char* step, const std::string& message)
{
    if (listener != nullptr) {
        listener->OnFailure(step, message);
    }
}

}  // namespace Orvanta

#include "platform/CFBundle.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <map>
#include <memory>
#include <string>

#include "platform/CFObject.h"
#include "platform/CFStringObject.h"
#include "platform/CFURLObject.h"
#include "platform/InfoPlist.h"

struct CFBundleObject : CFObject {
    ~CFBundleObject() override { CFBundleUnloadExecutable(this); }

    std::string executablePath;  // empty when the bundle cannot have one
    bool hasInfo = false;
    InfoPlist info;
    // Values handed out by CFBundleGetValueForInfoDictionaryKey, owned here
    // so that callers need not release them.
    std::map<std::string, std::unique_ptr<CFStringObject>, std::less<>> values;
    void* handle = nullptr;  // from dlopen while loaded
    std::string loadError;   // why the last load failed; empty otherwise
};

namespace {

// "<machine>-linux", the folder of the executables built for this machine.
std::string ExecutableFolderName()
{
    struct utsname machine {};
    if (uname(&machine) != 0) {
        return {};
    }
    return std::string(machine.machine) + "-linux";
}

// The folder's name without trailing slashes and without its last
// extension: "/plugins/Synth.Pro.bundle/" gives "Synth.Pro".
std::string BundleBaseName(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    std::string name = path.substr(path.find_last_of('/') + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot != 0) {
        name.erase(dot);
    }
    return name;
}

// Where a directory bundle keeps its executable; empty when the list names
// something that is not a plain file name.
std::string DirectoryExecutablePath(const std::string& folder, const CFBundleObject& bundle)
{
    std::string executable = BundleBaseName(folder);
    if (auto named = bundle.info.GetString("CFBundleExecutable"); named && !named->empty()) {
        executable = *named;
    }
    std::string machineFolder = ExecutableFolderName();
    if (executable.empty() || executable.find('/') != std::string::npos || executable == "." || executable == ".." ||
        machineFolder.empty()) {
        return {};
    }
    return folder + "/Contents/" + machineFolder + "/" + executable + ".so";
}

bool IsRegularFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

extern "C" {

const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL)
{
    if (bundleURL == nullptr) {
        return nullptr;
    }
    const std::string& path = bundleURL->path;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return nullptr;
    }
    auto bundle = std::make_unique<CFBundleObject>();
    if (S_ISREG(status.st_mode)) {
        bundle->executablePath = path;
    } else if (S_ISDIR(status.st_mode)) {
        bundle->hasInfo = bundle->info.LoadFromBundle(path);
        bundle->executablePath = DirectoryExecutablePath(path, *bundle);
    } else {
        return nullptr;
    }
    return bundle.release();
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle)
{
    if (bundle == nullptr) {
        return false;
    }
    if (bundle->handle != nullptr) {
        return true;
    }
    bundle->loadError.clear();
    // dlopen would search the library path for a name without a slash and
    // would accept a folder's name in some libcs; only a file in place is
    // this bundle's executable.
    if (bundle->executablePath.empty()) {
        bundle->loadError = "the bundle names no executable this machine can have";
        return false;
    }
    if (!IsRegularFile(bundle->executablePath)) {
        bundle->loadError = "no executable file at " + bundle->executablePath;
        return false;
    }
    bundle->handle = dlopen(bundle->executablePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (bundle->handle == nullptr) {
        const char* message = dlerror();
        bundle->loadError = message != nullptr ? message : "the executable cannot be loaded";
        return false;
    }
    return true;
}

const char* CFBundleGetLoadErrorText(CFBundleRef bundle)
{
    return bundle == nullptr ? "" : bundle->loadError.c_str();
}

void CFBundleUnloadExecutable(CFBundleRef bundle)
{
    if (bundle == nullptr || bundle->handle == nullptr) {
        return;
    }
    dlclose(bundle->handle);
    bundle->handle = nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key)
{
    if (bundle == nullptr || key == nullptr || !bundle->hasInfo) {
        return nullptr;
    }
    const std::string& name = CFStringText(key);
    auto cached = bundle->values.find(name);
    if (cached != bundle->values.end()) {
        return cached->second.get();
    }
    std::optional<std::string> value = bundle->info.GetString(name);
    if (!value) {
        return nullptr;
    }
    auto made = std::make_unique<CFStringObject>(std::move(*value));
    return bundle->values.emplace(name, std::move(made)).first->second.get();
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName)
{
    if (bundle == nullptr || functionName == nullptr || bundle->handle == nullptr) {
        return nullptr;
    }
    return dlsym(bundle->handle, CFStringText(functionName).c_str());
}

void* CFBundleGetExecutableHandle(CFBundleRef bundle)
{
    return bundle == nullptr ? nullptr : bundle->handle;
}

}  // extern "C"

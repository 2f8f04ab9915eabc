// The least any probe must do with a plug-in, as its own program, so that
// the probe's cost can be set against it: start, load the plug-in's
// executable, call its entry, unload, exit.
//   floor legacy PLUGIN         the entry, then the open, category and close
//                               requests
//   floor component PLUGIN      the module entry, the factory, for every
//                               instrument class its component and
//                               controller made, initialised, shut down and
//                               released, the module exit
// PLUGIN is the bundle, or the shared object inside it. A bundle names its
// executable in its Info.plist, so loading "the plug-in's executable" means
// reading that list first: the floor opens a bundle through the same
// platform layer as the probe. Given the shared object itself, it skips only
// that. Exit status 0 when every step answered, 1 when one did not.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "hosting/IComponent.h"
#include "hosting/IEditController.h"
#include "hosting/IPluginFactory2.h"
#include "hosting/PClassInfo2.h"
#include "legacy/AEffect.h"
#include "platform/CFBundle.h"
#include "platform/CFURL.h"

using namespace Orvanta;
using namespace Orvanta::Zoq;

namespace {

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == kZoq2HostOpcodeVersion ? kZoq2HostVersion : 0;
}

bool Legacy(void* library)
{
    auto entry = reinterpret_cast<AEffectEntryProc>(dlsym(library, "ZOQPluginMain"));
    if (entry == nullptr) {
        entry = reinterpret_cast<AEffectEntryProc>(dlsym(library, "main_macho"));
    }
    AEffect* effect = entry != nullptr ? entry(Host) : nullptr;
    if (effect == nullptr) {
        return false;
    }
    effect->dispatchFunction(effect, kZoq2OpcodeOpen, 0, 0, nullptr, 0.0f);
    const auto category =
        static_cast<int32_t>(effect->dispatchFunction(effect, kZoq2OpcodeGetCategory, 0, 0, nullptr, 0.0f));
    effect->dispatchFunction(effect, kZoq2OpcodeClose, 0, 0, nullptr, 0.0f);
    return category == kZoq2CategorySynthesizer;
}

// A host context that offers nothing and is never freed.
class Context final : public FUnknown {
public:
    ZoqResult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
};

// An instrument class: the audio module category with "Instrument" among its
// sub-categories, each text read no further than its field.
bool IsInstrument(const PClassInfo2& info)
{
    const std::string_view category(info.category, strnlen(info.category, sizeof info.category));
    const std::string_view subCategories(info.subCategories, strnlen(info.subCategories, sizeof info.subCategories));
    return category == "Audio Module Class" && subCategories.find("Instrument") != std::string_view::npos;
}

// Makes, initialises, shuts down and releases one class's component and
// its controller (its own, or the class it names).
bool OneClass(IPluginFactory2* factory, const PClassInfo2& info, FUnknown* context)
{
    void* made = nullptr;
    if (factory->instantiateClass(info.classId, IComponent::iid.data, &made) != kResultOk || made == nullptr) {
        return false;
    }
    auto* component = static_cast<IComponent*>(made);
    component->initialiseWithContext(context);

    IEditController* controller = nullptr;
    TUID controllerId = {};
    void* own = nullptr;
    if (component->queryInterface(IEditController::iid.data, &own) == kResultOk && own != nullptr) {
        controller = static_cast<IEditController*>(own);
    } else if (component->fetchControllerClassId(controllerId) == kResultOk &&
               factory->instantiateClass(controllerId, IEditController::iid.data, &made) == kResultOk &&
               made != nullptr) {
        controller = static_cast<IEditController*>(made);
        controller->initialiseWithContext(context);
    }
    if (controller != nullptr && own == nullptr) {
        controller->shutDown();
    }
    if (controller != nullptr) {
        controller->release();
    }
    component->shutDown();
    component->release();
    return controller != nullptr;
}

// Sets up every instrument class, as a probe must, asking for the count
// before every index; false when there is none or one could not be set up.
bool EveryInstrument(IPluginFactory2* factory)
{
    static Context context;
    int instruments = 0;
    bool ok = true;
    PClassInfo2 info;
    for (int32_t index = 0; index < factory->numberOfClasses(); ++index) {
        std::memset(&info, 0, sizeof info);
        factory->extendedClassInfoAt(index, &info);
        if (IsInstrument(info)) {
            ok = OneClass(factory, info, &context) && ok;
            ++instruments;
        }
    }
    return ok && instruments > 0;
}

bool Component(void* library)
{
    using EntryProc = bool (*)(void*);
    using ExitProc = bool (*)();
    using FactoryProc = IPluginFactory2* (*)();
    auto entry = reinterpret_cast<EntryProc>(dlsym(library, "bundleEntry"));
    void* entryArgument = nullptr;
    if (entry == nullptr) {
        entry = reinterpret_cast<EntryProc>(dlsym(library, "ModuleEntry"));
        entryArgument = library;
    }
    auto exit = reinterpret_cast<ExitProc>(dlsym(library, "bundleExit"));
    if (exit == nullptr) {
        exit = reinterpret_cast<ExitProc>(dlsym(library, "ModuleExit"));
    }
    auto getFactory = reinterpret_cast<FactoryProc>(dlsym(library, "GetPluginFactory"));
    if (getFactory == nullptr || (entry != nullptr && !entry(entryArgument))) {
        return false;
    }

    bool ok = false;
    if (IPluginFactory2* factory = getFactory()) {
        ok = EveryInstrument(factory);
        factory->release();
    }
    if (exit != nullptr) {
        exit();
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return 2;
    }
    const auto* path = reinterpret_cast<const UInt8*>(argv[2]);
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, path,
                                                           static_cast<CFIndex>(std::strlen(argv[2])), false);
    CFBundleRef bundle = url != nullptr ? CFBundleCreate(kCFAllocatorDefault, url) : nullptr;
    if (url != nullptr) {
        CFRelease(url);
    }
    void* library = bundle != nullptr && CFBundleLoadExecutable(bundle) ? CFBundleGetExecutableHandle(bundle) : nullptr;
    const bool ok = library != nullptr && (std::strcmp(argv[1], "legacy") == 0 ? Legacy(library) : Component(library));
    if (bundle != nullptr) {
        CFRelease(bundle);
    }
    return ok ? 0 : 1;
}

// The least any probe must do with a plug-in, as its own program, so that
// the probe's cost can be set against it: start, load the plug-in's
// executable, call its entry, unload, exit.
//   floor legacy PLUGIN         the entry, then the open, category and close
//                               requests
//   floor component PLUGIN      the module entry, the factory, for every
//                               instrument class its component and
//                               controller made, initialised, shut down and
//                               released, the module exit
//   floor legacy|component PLUGIN OUTPUT [replace]
//                               the fair floor: besides, every request the
//                               probe makes of the plug-in (the parameters,
//                               their names, the units, the references it
//                               takes and gives back), and the info file
//                               the probe writes, byte for byte, written to
//                               OUTPUT in one write; so the probe's time
//                               over this one is the probe's own cost. It
//                               is made as plainly as the format allows and
//                               knows only the cases the benchmark's
//                               plug-ins show (a unit with one parent
//                               chain, no loops); floor.sh checks that the
//                               two files agree. With "replace", the one
//                               write goes to a new file renamed over
//                               OUTPUT, the least a writer that never
//                               leaves a cut file does.
// PLUGIN is the bundle, or the shared object inside it. A bundle names its
// executable in its Info.plist, so loading "the plug-in's executable" means
// reading that list first: the floor opens a bundle through the same
// platform layer as the probe. Given the shared object itself, it skips only
// that. Exit status 0 when every step answered, 1 when one did not.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hosting/IComponent.h"
#include "hosting/IEditController.h"
#include "hosting/IPluginFactory2.h"
#include "hosting/ITestResult.h"
#include "hosting/IUnitInfo.h"
#include "hosting/PClassInfo2.h"
#include "legacy/AEffect.h"
#include "platform/CFBundle.h"
#include "platform/CFString.h"
#include "platform/CFURL.h"

using namespace Orvanta;
using namespace Orvanta::Zoq;

namespace {

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == kZoq2HostOpcodeVersion ? kZoq2HostVersion : 0;
}

// The info file's pieces, in file order, for the one write at the end.
// Text written straight into a buffer that grows as it must.
class Text {
public:
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    Text(Text&& other) noexcept : data(other.data), used(other.used), capacity(other.capacity) { other.data = nullptr; }
    ~Text() { std::free(data); }

    // Room for `n` bytes at the end; Grown() takes what was put there.
    char* Room(size_t n)
    {
        if (used + n > capacity) {
            capacity = std::max(2 * capacity, used + n + 4096);
            data = static_cast<char*>(std::realloc(data, capacity));
            if (data == nullptr) {
                std::abort();
            }
        }
        return data + used;
    }
    void Grown(const char* to) { used = static_cast<size_t>(to - data); }
    void Add(std::string_view text)
    {
        char* to = Room(text.size());
        std::memcpy(to, text.data(), text.size());
        used += text.size();
    }
    iovec Piece() { return {data, used}; }

private:
    char* data = nullptr;
    size_t used = 0;
    size_t capacity = 0;
};

void Number(Text& text, long long number)
{
    char* room = text.Room(24);
    char* to = std::to_chars(room, room + 23, number).ptr;
    *to = '\n';
    text.Grown(to + 1);
}

void Clean(Text& text, const char* name, size_t length)
{
    char* to = text.Room(length + 1);
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        *to++ = byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : ' ';
    }
    *to = '\n';
    text.Grown(to + 1);
}

// A UTF-16 name as the info file holds it: each unit's low byte, up to the
// first zero byte, at most 128 units, cleaned.
void Clean16(Text& text, const char16_t* name)
{
    char* to = text.Room(129);
    for (int i = 0; i < 128 && (name[i] & 0xFF) != 0; ++i) {
        const auto byte = static_cast<unsigned char>(name[i] & 0xFF);
        *to++ = byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : ' ';
    }
    *to = '\n';
    text.Grown(to + 1);
}

// The info file's pieces, in file order, for the one write at the end.
class InfoFile {
public:
    // Starts an instrument; its parameter lines go to Lines().
    void Instrument(std::string_view name)
    {
        auto& instrument = instruments.emplace_back();
        Clean(instrument.head, name.data(), name.size());
    }
    Text& Lines() { return instruments.back().lines; }
    void Parameter() { ++instruments.back().count; }

    // With `replace`, through a new file beside `path` renamed over it, as
    // the probe must write, so that a reader never finds a cut file.
    bool Write(const char* path, bool replace)
    {
        if (instruments.empty()) {
            return true;
        }
        Text count;
        Number(count, static_cast<long long>(instruments.size()));
        std::vector<iovec> pieces{count.Piece()};
        for (auto& instrument : instruments) {
            Number(instrument.head, instrument.count);
            pieces.push_back(instrument.head.Piece());
            pieces.push_back(instrument.lines.Piece());
        }
        const std::string written = replace ? std::string(path) + ".floor-" + std::to_string(getpid()) : path;
        const int file = open(written.c_str(), O_WRONLY | O_CREAT | (replace ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0644);
        if (file < 0) {
            return false;
        }
        const bool whole = writev(file, pieces.data(), static_cast<int>(pieces.size())) >= 0;
        return close(file) == 0 && whole && (!replace || rename(written.c_str(), path) == 0);
    }

private:
    struct Part {
        Text head;  // name line; the count line is added at the end
        Text lines;
        int count = 0;
    };
    std::vector<Part> instruments;
};

InfoFile* gInfo = nullptr;  // the fair floor's file; null for the plain floor

// The legacy probe's name: the bundle's own, or else the file's base name.
std::string LegacyName(CFBundleRef bundle, const char* path)
{
    auto name = static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleNameKey));
    char buffer[256];
    if (name != nullptr && CFStringGetCString(name, buffer, sizeof buffer, kCFStringEncodingASCII)) {
        return buffer;
    }
    std::string_view base(path);
    while (base.size() > 1 && base.back() == '/') {
        base.remove_suffix(1);
    }
    base.remove_prefix(base.rfind('/') == std::string_view::npos ? 0 : base.rfind('/') + 1);
    return std::string(base.substr(0, base.rfind('.')));
}

void LegacyParameters(AEffect* effect)
{
    Text& lines = gInfo->Lines();
    gInfo->Parameter();
    lines.Add("10004202\nBypass\n0\n");
    char name[kZoq2NameBufferSize];
    for (int32_t index = 0; index < effect->parameterCount; ++index) {
        if (effect->dispatchFunction(effect, kZoq2OpcodeCanBeAutomated, index, 0, nullptr, 0.0f) == 0) {
            continue;
        }
        std::memset(name, 0, sizeof name);
        effect->dispatchFunction(effect, kZoq2OpcodeGetParameterName, index, 0, name, 0.0f);
        gInfo->Parameter();
        Number(lines, index + 4201LL);
        Clean(lines, name, strnlen(name, sizeof name));
        lines.Add("0\n");
    }
}

bool Legacy(void* library, CFBundleRef bundle, const char* path)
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
    if (gInfo != nullptr && category == kZoq2CategorySynthesizer) {
        gInfo->Instrument(LegacyName(bundle, path));
        LegacyParameters(effect);
    }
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

// The fair floor's host context answers what the probe's answers: itself as
// the result sink, which keeps no message; never freed.
class ResultContext final : public ITestResult {
public:
    ZoqResult queryInterface(const TUID iid, void** obj) override
    {
        if (std::memcmp(iid, FUnknown::iid.data, sizeof(TUID)) == 0 ||
            std::memcmp(iid, ITestResult::iid.data, sizeof(TUID)) == 0) {
            *obj = static_cast<ITestResult*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    void addErrorMessage(const char16_t*) override {}
    void addMessage(const char16_t*) override {}
};

// An instrument class: the audio module category with "Instrument" among its
// sub-categories, each text read no further than its field.
bool IsInstrument(const PClassInfo2& info)
{
    const std::string_view category(info.category, strnlen(info.category, sizeof info.category));
    const std::string_view subCategories(info.subCategories, strnlen(info.subCategories, sizeof info.subCategories));
    return category == "Audio Module Class" && subCategories.find("Instrument") != std::string_view::npos;
}

// Each unit identifier's path lines, made when it first comes: the unit
// count, then the names outermost first.
class UnitPaths {
public:
    explicit UnitPaths(IEditController* controller)
    {
        void* asked = nullptr;
        if (controller->queryInterface(IUnitInfo::iid.data, &asked) != kResultOk || asked == nullptr) {
            return;
        }
        auto* unitInfo = static_cast<IUnitInfo*>(asked);
        UnitInfo unit{};
        for (int32_t index = 0, count = unitInfo->numberOfUnits(); index < count; ++index) {
            if (unitInfo->unitInfoAt(index, &unit) == kResultOk && unit.parentId >= 0) {
                units.emplace(unit.unitId, unit);
            }
        }
        unitInfo->release();
    }

    std::string_view Of(int32_t unitId)
    {
        auto [path, made] = paths.try_emplace(unitId);
        if (made) {
            std::vector<const UnitInfo*> chain;
            for (auto unit = units.find(unitId); unit != units.end() && chain.size() < units.size();
                 unit = units.find(unit->second.parentId)) {
                chain.push_back(&unit->second);
            }
            Text text;
            Number(text, static_cast<long long>(chain.size()));
            for (auto unit = chain.rbegin(); unit != chain.rend(); ++unit) {
                Clean16(text, (*unit)->unitName);
            }
            const iovec piece = text.Piece();
            path->second.assign(static_cast<const char*>(piece.iov_base), piece.iov_len);
        }
        return path->second;
    }

private:
    std::unordered_map<int32_t, UnitInfo> units;  // the named ones
    std::unordered_map<int32_t, std::string> paths;
};

void ComponentParameters(IEditController* controller, const PClassInfo2& info)
{
    UnitPaths paths(controller);
    if (controller->numberOfParameters() < 0) {
        return;
    }
    gInfo->Instrument(std::string_view(info.className, strnlen(info.className, sizeof info.className)));
    Text& lines = gInfo->Lines();
    ControllerParameterInfo parameter;
    for (int32_t index = 0; index < controller->numberOfParameters(); ++index) {
        std::memset(&parameter, 0, sizeof parameter);
        if (controller->parameterInfoAt(index, &parameter) != kResultOk ||
            (parameter.flags & kParameterCanAutomate) == 0 || (parameter.title[0] & 0xFF) == 0) {
            continue;
        }
        const auto id = static_cast<int32_t>(parameter.parameterId + 4201u);
        if (id > 99999999) {
            continue;
        }
        gInfo->Parameter();
        Number(lines, id);
        Clean16(lines, parameter.title);
        lines.Add(paths.Of(parameter.unitId));
    }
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

// The fair floor's class: the requests the probe makes of it, in the
// probe's order, with the references the probe's plug provider takes and
// gives back, and the parameters read in between.
bool FairClass(IPluginFactory2* factory, const PClassInfo2& info, FUnknown* context)
{
    void* made = nullptr;
    if (factory->instantiateClass(info.classId, IComponent::iid.data, &made) != kResultOk || made == nullptr) {
        return false;
    }
    auto* component = static_cast<IComponent*>(made);
    component->initialiseWithContext(context);
    IEditController* controller = nullptr;
    void* own = nullptr;
    FUID controllerId;
    if (component->queryInterface(IEditController::iid.data, &own) == kResultOk) {
        controller = static_cast<IEditController*>(own);
    } else if (component->fetchControllerClassId(controllerId.data) == kResultOk && controllerId.isValid() &&
               factory->instantiateClass(controllerId.data, IEditController::iid.data, &made) == kResultOk &&
               made != nullptr) {
        controller = static_cast<IEditController*>(made);
        controller->initialiseWithContext(context);
    }
    component->addRef();
    if (controller != nullptr) {
        controller->addRef();
        ComponentParameters(controller, info);
        controller->release();
    }
    component->release();
    void* asController = nullptr;
    const bool isOwn =
        component->queryInterface(IEditController::iid.data, &asController) == kResultOk && asController != nullptr;
    if (isOwn) {
        static_cast<IEditController*>(asController)->release();
    }
    component->shutDown();
    if (controller != nullptr && !isOwn) {
        controller->shutDown();
    }
    component->release();
    if (controller != nullptr) {
        controller->release();
    }
    return controller != nullptr;
}

// Sets up every instrument class, as a probe must, asking for the count
// before every index; false when there is none or one could not be set up.
// The fair floor reads each class as the probe does.
bool EveryInstrument(IPluginFactory2* factory)
{
    static Context context;
    static ResultContext resultContext;
    int instruments = 0;
    bool ok = true;
    PClassInfo2 info;
    for (int32_t index = 0; index < factory->numberOfClasses(); ++index) {
        std::memset(&info, 0, sizeof info);
        factory->extendedClassInfoAt(index, &info);
        if (IsInstrument(info)) {
            ok =
                (gInfo != nullptr ? FairClass(factory, info, &resultContext) : OneClass(factory, info, &context)) && ok;
            ++instruments;
        }
    }
    return ok && instruments > 0;
}

bool Component(void* library, CFBundleRef bundle)
{
    using EntryProc = bool (*)(void*);
    using ExitProc = bool (*)();
    using FactoryProc = IPluginFactory2* (*)();
    auto entry = reinterpret_cast<EntryProc>(dlsym(library, "bundleEntry"));
    void* entryArgument = bundle;  // bundleEntry takes the bundle, as the probe hands it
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
    InfoFile info;
    if (argc > 3) {
        gInfo = &info;
    }
    const auto* path = reinterpret_cast<const UInt8*>(argv[2]);
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, path,
                                                           static_cast<CFIndex>(std::strlen(argv[2])), false);
    CFBundleRef bundle = url != nullptr ? CFBundleCreate(kCFAllocatorDefault, url) : nullptr;
    if (url != nullptr) {
        CFRelease(url);
    }
    void* library = bundle != nullptr && CFBundleLoadExecutable(bundle) ? CFBundleGetExecutableHandle(bundle) : nullptr;
    const bool ok = library != nullptr && (std::strcmp(argv[1], "legacy") == 0 ? Legacy(library, bundle, argv[2])
                                                                               : Component(library, bundle));
    if (bundle != nullptr) {
        CFRelease(bundle);
    }
    const bool replace = argc > 4 && std::strcmp(argv[4], "replace") == 0;
    return ok && (gInfo == nullptr || info.Write(argv[3], replace)) ? 0 : 1;
}

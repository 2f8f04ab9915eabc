// Duo Synth: a small component module with two instrument classes, showing
// the whole boundary a probe (or host) uses. It makes no sound.
//
// The module's side of the boundary, in the order a probe uses it:
//   1. The host loads the executable and calls "ModuleEntry" with the loader
//      handle, then "GetPluginFactory", which hands out the class factory.
//   2. The factory lists three classes: "Duo Lead" and "Duo Pad" (audio
//      module classes with the sub-category "Instrument") and the controller
//      class of Duo Pad. Duo Lead is its own edit controller; Duo Pad names
//      a separate controller class.
//   3. For each instrument class the host makes the component, initialises
//      it with the host context, finds the controller, reads its units and
//      parameters, and shuts everything down and releases it again.
//   4. The host releases the factory and calls "ModuleExit".
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "hosting/IComponent.h"
#include "hosting/IEditController.h"
#include "hosting/IPluginFactory2.h"
#include "hosting/IUnitInfo.h"

#define DUO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace Orvanta;
using namespace Orvanta::Zoq;

// Interface identifiers, 16 bytes each, four words most significant byte
// first.
constexpr TUID kFUnknownIid = {0, 0, 0, 0, 0, 0, 0, 0, '\xC0', 0, 0, 0, 0, 0, 0, 0x46};
constexpr TUID kComponentIid = {'\xE8', '\x31', '\xFF', '\x31', '\xF2', '\xD5', '\x43', '\x01',
                                '\x92', '\x8E', '\xBB', '\xEE', '\x25', '\x69', '\x78', '\x02'};
constexpr TUID kEditControllerIid = {'\xDC', '\xD7', '\xBB', '\xE3', '\x77', '\x42', '\x44', '\x8D',
                                     '\xA8', '\x74', '\xAA', '\xCC', '\x97', '\x9C', '\x75', '\x9E'};
constexpr TUID kUnitInfoIid = {'\x3D', '\x4B', '\xD6', '\xB5', '\x91', '\x3A', '\x4F', '\xD2',
                               '\xA8', '\x86', '\xE7', '\x68', '\xA5', '\xEB', '\x92', '\xC1'};
constexpr TUID kPluginFactoryIid = {'\x7A', '\x4D', '\x81', '\x1C', '\x52', '\x11', '\x4A', '\x1F',
                                    '\xAE', '\xD9', '\xD2', '\xEE', '\x0B', '\x43', '\xBF', '\x9F'};
constexpr TUID kPluginFactory2Iid = {'\x00', '\x07', '\xB6', '\x50', '\xF2', '\x4B', '\x4C', '\x0B',
                                     '\xA4', '\x64', '\xED', '\xB9', '\xF0', '\x0B', '\x2A', '\xBB'};

bool Same(const TUID a, const TUID b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

// Class identifiers of this module.
constexpr TUID kLeadClass = {'D', 'u', 'o', 'S', 'y', 'n', 't', 'h', '.', 'L', 'e', 'a', 'd', 0, 0, 0};
constexpr TUID kPadClass = {'D', 'u', 'o', 'S', 'y', 'n', 't', 'h', '.', 'P', 'a', 'd', 0, 0, 0, 0};
constexpr TUID kPadControllerClass = {'D', 'u', 'o', 'S', 'y', 'n', 't', 'h', '.', 'P', 'a', 'd', 'C', 't', 'l', 0};

struct Unit {
    int32_t id;
    int32_t parent;  // -1: the root
    const char16_t* name;
};

struct Parameter {
    uint32_t id;
    const char16_t* title;
    int32_t unit;
    bool automatable;
};

// One sound engine: what its controller tells the host.
struct Engine {
    const Unit* units;
    int32_t unitCount;
    const Parameter* parameters;
    int32_t parameterCount;
};

constexpr Unit kLeadUnits[] = {
    {0, -1, u"Lead"},  {1, 0, u"Oscillators"}, {2, 1, u"Osc 1"}, {3, 1, u"Osc 2"},
    {4, 0, u"Filter"}, {5, 4, u"Envelope"},    {6, 0, u"Amp"},
};
constexpr Parameter kLeadParameters[] = {
    {0, u"Wave", 2, true},   {1, u"Level", 2, true},     {2, u"Detune", 3, true},
    {3, u"Cutoff", 4, true}, {4, u"Resonance", 4, true}, {5, u"Attack", 5, true},
    {6, u"Volume", 6, true}, {7, u"Voices", 0, false},  // set once, not automated
};
constexpr Unit kPadUnits[] = {
    {0, -1, u"Pad"}, {1, 0, u"Layers"}, {2, 1, u"Layer A"}, {3, 1, u"Layer B"}, {4, 0, u"Effects"},
};
constexpr Parameter kPadParameters[] = {
    {100, u"Level", 2, true},      {101, u"Level", 3, true},  {102, u"Spread", 1, true},
    {103, u"Reverb Mix", 4, true}, {104, u"Master", 0, true},
};

constexpr Engine kLead = {kLeadUnits, std::size(kLeadUnits), kLeadParameters, std::size(kLeadParameters)};
constexpr Engine kPad = {kPadUnits, std::size(kPadUnits), kPadParameters, std::size(kPadParameters)};

template <size_t N>
void CopyText(char16_t (&field)[N], const char16_t* text)
{
    size_t n = 0;
    for (; n + 1 < N && text[n] != 0; ++n) {
        field[n] = text[n];
    }
    field[n] = 0;
}

// Reference counting as the object model asks: one reference for the
// creator, destroyed by the last release. Any thread may add or release.
class RefCounted {
public:
    virtual ~RefCounted() = default;
    uint32_t Retain() { return ++references; }
    uint32_t Drop()
    {
        uint32_t left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    std::atomic<uint32_t> references{1};
};

// What both component and controller do with the host context: keep it,
// with a reference, from initialisation to shut-down.
class HostLink {
public:
    ZoqResult Attach(FUnknown* context)
    {
        if (host != nullptr) {
            return kResultFalse;  // already initialised
        }
        host = context;
        if (host != nullptr) {
            host->addRef();
        }
        return kResultOk;
    }
    void Detach()
    {
        if (host != nullptr) {
            host->release();
        }
        host = nullptr;
    }

private:
    FUnknown* host = nullptr;
};

// An edit controller with its units, over one engine.
class Controller : public RefCounted, public IEditController, public IUnitInfo {
public:
    explicit Controller(const Engine& engine) : engine(engine) {}

    ZoqResult queryInterface(const TUID iid, void** obj) override
    {
        if (Same(iid, kFUnknownIid) || Same(iid, kEditControllerIid)) {
            return Hand(static_cast<IEditController*>(this), obj);
        }
        if (Same(iid, kUnitInfoIid)) {
            return Hand(static_cast<IUnitInfo*>(this), obj);
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return Retain(); }
    uint32_t release() override { return Drop(); }

    ZoqResult initialiseWithContext(FUnknown* context) override { return link.Attach(context); }
    ZoqResult shutDown() override
    {
        link.Detach();
        return kResultOk;
    }

    ZoqResult reservedControllerSlot5() override { return kResultFalse; }
    ZoqResult reservedControllerSlot6() override { return kResultFalse; }
    ZoqResult reservedControllerSlot7() override { return kResultFalse; }

    int32_t numberOfParameters() override { return engine.parameterCount; }
    ZoqResult parameterInfoAt(int32_t index, ControllerParameterInfo* info) override
    {
        if (index < 0 || index >= engine.parameterCount || info == nullptr) {
            return kResultFalse;
        }
        const Parameter& p = engine.parameters[index];
        info->parameterId = p.id;
        CopyText(info->title, p.title);
        info->unitId = p.unit;
        info->flags = p.automatable ? kParameterCanAutomate : 0;
        return kResultOk;
    }

    int32_t numberOfUnits() override { return engine.unitCount; }
    ZoqResult unitInfoAt(int32_t index, UnitInfo* info) override
    {
        if (index < 0 || index >= engine.unitCount || info == nullptr) {
            return kResultFalse;
        }
        const Unit& u = engine.units[index];
        info->unitId = u.id;
        info->parentId = u.parent;
        CopyText(info->unitName, u.name);
        return kResultOk;
    }

protected:
    template <class I>
    ZoqResult Hand(I* facet, void** obj)
    {
        Retain();
        *obj = facet;
        return kResultOk;
    }

    const Engine& engine;
    HostLink link;
};

// Duo Lead: a component that is its own edit controller.
class LeadComponent final : public Controller, public IComponent {
public:
    LeadComponent() : Controller(kLead) {}

    ZoqResult queryInterface(const TUID iid, void** obj) override
    {
        if (Same(iid, kComponentIid)) {
            return Hand(static_cast<IComponent*>(this), obj);
        }
        return Controller::queryInterface(iid, obj);
    }
    uint32_t addRef() override { return Retain(); }
    uint32_t release() override { return Drop(); }

    ZoqResult initialiseWithContext(FUnknown* context) override { return link.Attach(context); }
    ZoqResult shutDown() override
    {
        link.Detach();
        return kResultOk;
    }
    ZoqResult fetchControllerClassId(TUID classId) override
    {
        std::memset(classId, 0, sizeof(TUID));  // no separate controller
        return kResultOk;
    }
};

// Duo Pad: a component whose controller is an object of its own class.
class PadComponent final : public RefCounted, public IComponent {
public:
    ZoqResult queryInterface(const TUID iid, void** obj) override
    {
        if (Same(iid, kFUnknownIid) || Same(iid, kComponentIid)) {
            Retain();
            *obj = static_cast<IComponent*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return Retain(); }
    uint32_t release() override { return Drop(); }

    ZoqResult initialiseWithContext(FUnknown* context) override { return link.Attach(context); }
    ZoqResult shutDown() override
    {
        link.Detach();
        return kResultOk;
    }
    ZoqResult fetchControllerClassId(TUID classId) override
    {
        std::memcpy(classId, kPadControllerClass, sizeof(TUID));
        return kResultOk;
    }

private:
    HostLink link;
};

struct ClassEntry {
    const TUID* id;
    const char* category;
    const char* name;
    const char* subCategories;
};

constexpr ClassEntry kClasses[] = {
    {&kLeadClass, "Audio Module Class", "Duo Lead", "Instrument|Synth"},
    {&kPadClass, "Audio Module Class", "Duo Pad", "Instrument|Synth|Pad"},
    {&kPadControllerClass, "Component Controller Class", "Duo Pad Controller", ""},
};

template <size_t N>
void CopyText(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

// The module's one factory object, handed out by GetPluginFactory.
class Factory final : public RefCounted, public IPluginFactory2 {
public:
    ZoqResult queryInterface(const TUID iid, void** obj) override
    {
        if (Same(iid, kFUnknownIid) || Same(iid, kPluginFactoryIid) || Same(iid, kPluginFactory2Iid)) {
            Retain();
            *obj = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return Retain(); }
    uint32_t release() override { return Drop(); }

    ZoqResult reservedFactorySlot3() override { return kResultFalse; }
    ZoqResult reservedFactorySlot5() override { return kResultFalse; }

    int32_t numberOfClasses() override { return static_cast<int32_t>(std::size(kClasses)); }

    ZoqResult instantiateClass(const TUID classId, const TUID interfaceId, void** obj) override
    {
        *obj = nullptr;
        if (Same(classId, kLeadClass) && Same(interfaceId, kComponentIid)) {
            *obj = static_cast<IComponent*>(new LeadComponent());
        } else if (Same(classId, kPadClass) && Same(interfaceId, kComponentIid)) {
            *obj = static_cast<IComponent*>(new PadComponent());
        } else if (Same(classId, kPadControllerClass) && Same(interfaceId, kEditControllerIid)) {
            *obj = static_cast<IEditController*>(new Controller(kPad));
        }
        return *obj != nullptr ? kResultOk : kNoInterface;
    }

    ZoqResult extendedClassInfoAt(int32_t index, PClassInfo2* info) override
    {
        if (index < 0 || index >= numberOfClasses() || info == nullptr) {
            return kResultFalse;
        }
        const ClassEntry& entry = kClasses[index];
        std::memcpy(info->classId, *entry.id, sizeof(TUID));
        CopyText(info->category, entry.category);
        CopyText(info->className, entry.name);
        CopyText(info->subCategories, entry.subCategories);
        return kResultOk;
    }
};

}  // namespace

DUO_EXPORT bool ModuleEntry(void*)
{
    return true;
}

DUO_EXPORT IPluginFactory2* GetPluginFactory()
{
    return new Factory();
}

DUO_EXPORT bool ModuleExit()
{
    return true;
}

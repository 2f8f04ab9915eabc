// Opens one component module (a bundle whose executable exports
// "GetPluginFactory") and holds it open while the object lives.
//
// Entry points, looked up by exact name in the executable:
//   bool bundleEntry(CFBundleRef)  once after loading; false refuses
//   bool ModuleEntry(void* handle) instead, when bundleEntry is not
//                                  exported; `handle` is the executable's
//                                  loader handle; false refuses
//   IPluginFactory2* GetPluginFactory()
//                                  once after the entry accepted or was
//                                  absent; one reference for the caller,
//                                  may be null
//   bool bundleExit()              once when the object ends holding the
//                                  bundle; ModuleExit() instead when
//                                  bundleExit is not exported
#pragma once

#include "hosting/IModuleProbeListener.h"
#include "hosting/IPluginFactory2.h"
#include "platform/CFBundle.h"

namespace Orvanta {

class ZoqModule {
public:
    // `path`: the zero-terminated file-system path of the module's bundle.
    // Always completes; the outcome is in the two fields.
    explicit ZoqModule(const char* path);
    // The same, telling `listener` (borrowed, may be null) each step before
    // the module's code runs for it and, when the module is not ready, at
    // which step and why it failed.
    ZoqModule(const char* path, IModuleProbeListener* listener);
    // Releases the factory, runs the exit entry and lets the bundle go.
    ~ZoqModule();

    ZoqModule(const ZoqModule&) = delete;
    ZoqModule& operator=(const ZoqModule&) = delete;

    // Both the bundle and the factory are there.
    bool isValid() const { return bundle != nullptr && factory != nullptr; }

    // Owned. Null when the URL or the bundle could not be made, or the entry
    // refused.
    CFBundleRef bundle = nullptr;
    // One reference owned. Never set while `bundle` is null.
    IPluginFactory2* factory = nullptr;

private:
    bool Enter();
    void Exit();
    void Step(const char* step);
    void Fail(const char* step, const std::string& message);

    IModuleProbeListener* listener = nullptr;
};

}  // namespace Orvanta

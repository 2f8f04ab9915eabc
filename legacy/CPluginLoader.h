// Opens one legacy plug-in bundle, loads its executable, settles the
// instrument's display name and finds the plug-in's entry. It never calls
// into the plug-in; the parameter reader does that.
#pragma once

#include <string>

#include "platform/CFBundle.h"

class CPluginLoader {
public:
    CPluginLoader();
    // Unloads and releases the bundle when one is held, loaded or not.
    ~CPluginLoader();
    CPluginLoader(const CPluginLoader&) = delete;
    CPluginLoader& operator=(const CPluginLoader&) = delete;

    // Opens the bundle at the absolute `path`, loads its executable and sets
    // the name. True when both the bundle and its executable are there; on
    // false a bundle that was made stays held until the loader ends. Called
    // at most once per loader.
    bool LoadZOQLibrary(const std::string& path);
    // The same; on false `error` (when not null) says why in one line: no
    // bundle at the path, or the loader's own message for an executable
    // that cannot be loaded (naming a library it needs that is missing).
    bool LoadZOQLibrary(const std::string& path, std::string* error);

    // The address of the exported "ZOQPluginMain", else of "main_macho",
    // else null (also when nothing is loaded).
    void* GetMainEntry() const;
    // The same; `name` (when not null) receives the name that answered, or
    // null with the address.
    void* GetMainEntry(const char** name) const;

    // The bundle's own name when it is ASCII and at most 255 characters,
    // else the bundle path's base name; empty before a load was tried.
    std::string GetZOQiName() const;

private:
    static bool Fail(std::string* error, const std::string& message);

    CFBundleRef bundle;
    std::string name;
};

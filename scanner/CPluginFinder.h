// Finds the plug-ins under a set of folders with CFileSearch: component
// modules by their ".zoq3" extension; legacy plug-ins as ".bundle" bundles,
// ".so" files and bundles of package type "BNDL". Whatever lies inside a
// bundle that was itself found (its executable above all) belongs to that
// bundle and is not a plug-in of its own.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "scanner/SPlugin.h"

class CPluginFinder {
public:
    // Searches the folder `folder` and keeps what it finds. False, with
    // `warning` set, when the folder cannot be searched; true, possibly with
    // a warning, otherwise.
    bool Search(const std::string& folder, std::string* warning);

    // Everything found so far, each plug-in once, sorted by path.
    std::vector<SPlugin> Plugins() const;

    // The usual places, component folders first: ~/.zoq3, /usr/lib/zoq3,
    // /usr/local/lib/zoq3, ~/.zoq, /usr/lib/zoq, /usr/local/lib/zoq (the
    // home folders only when HOME is set).
    static std::vector<std::string> DefaultFolders();

private:
    std::set<std::string> found;
};

// What a path given to the scan stands for (CPluginFinder::TargetOf): a
// folder to search, or one plug-in as the search would find it there.
#pragma once

#include <string>

struct SSearchTarget {
    enum class EKind {
        Folder,   // searched with everything below it; also a path that cannot be examined,
                  // whose search then says why
        Plugin,   // a bundle, a module or a shared object, or a path inside a bundle: that bundle
        Neither,  // a file that is no plug-in and lies in no bundle
    };

    EKind kind = EKind::Folder;
    std::string path;  // absolute, lexically normal, without a trailing slash; a plug-in's as found
};

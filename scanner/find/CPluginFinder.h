// Finds the plug-ins under a set of folders: component modules by their
// extension (kComponentExtension, in any case); legacy plug-ins as ".bundle"
// bundles, ".so" files and bundles of package type "BNDL". A bundle that was found is not searched:
// what lies inside it (its executable above all) belongs to it and is not a
// plug-in of its own. Links are followed, to files and to folders; a link
// that leads nowhere is passed over.
//
// The search has no limit of its own: every plug-in under a folder is found,
// at any depth and with paths of any length (see CDirectoryWalker, which
// also enters each folder only once, so that link loops end). A folder that
// cannot be entered or listed is passed over with a warning and recorded in
// Skipped(). Paths that an exclusion matches (see CPathExclusions) are left
// out: a folder is not entered, a plug-in not kept. A folder whose
// Contents/Info.plist is refused unread (nested too deep, too large: see
// InfoPlist) gets no package type from it and is searched as a plain folder,
// with a warning. Used by the scanner on one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scanner/find/CDirectoryWalker.h"
#include "scanner/find/CPathExclusions.h"
#include "scanner/find/SPlugin.h"
#include "scanner/find/SSearchTarget.h"
#include "scanner/find/SSkippedFolder.h"

class CPluginFinder {
public:
    // `openFolderLimit` bounds the folders held open at once (see
    // CDirectoryWalker); the tests make it small.
    explicit CPluginFinder(size_t openFolderLimit = CDirectoryWalker::kOpenFolderLimit) : walker(openFolderLimit) {}

    // Leaves out, from the searches and plug-ins after, every path that one
    // of `patterns` matches. Called before the first Search.
    void Exclude(const std::vector<std::string>& patterns) { exclusions = CPathExclusions(patterns); }

    // Ends the searches, the one running and those after, as soon as `stop`
    // answers true (see CDirectoryWalker::StopWhen); what they found by then
    // is incomplete.
    void StopWhen(std::function<bool()> stop) { walker.StopWhen(std::move(stop)); }

    // Searches the folder `folder` (made absolute) and keeps what it finds.
    // False when the folder was not searched: with `warning` naming it and
    // the reason when it cannot be searched (also when it does not exist),
    // empty when an exclusion leaves it out. True otherwise, with `warning`
    // holding one line per subfolder this search passed over (the same
    // folders Skipped() gains) and one per folder whose Info.plist it
    // refused, or empty. A folder already searched through
    // an earlier call is not searched again.
    bool Search(const std::string& folder, std::string* warning);

    // Keeps the plug-in at `path` (a target's, see TargetOf) as if a search
    // had found it, unless an exclusion leaves it out.
    void Add(const std::string& path);

    // Everything found so far, each plug-in once, sorted by path.
    std::vector<SPlugin> Plugins() const;

    // The folders passed over by the searches so far, the reason with each,
    // in the order met.
    const std::vector<SSkippedFolder>& Skipped() const { return walker.Skipped(); }

    // What the path `path`, given to the scan, stands for: the plug-in a
    // search of its folder would find there (a path inside a bundle names
    // the outermost bundle around it, as a search from above finds that
    // one), a folder, or neither.
    static SSearchTarget TargetOf(const std::string& path);

    // Each exclusion with what it left out so far.
    const std::vector<SExclusion>& Exclusions() const { return exclusions.Counts(); }

    // The route that probes the plug-in at `path`, as the probe chooses it
    // (RouteOf): a component for a component module, legacy for anything
    // else. `path` is absolute.
    static EPluginKind KindOf(const std::string& path);

    // The usual places, component folders first: ~/.zoq3, /usr/lib/zoq3,
    // /usr/local/lib/zoq3, ~/.zoq, /usr/lib/zoq, /usr/local/lib/zoq (the
    // home folders only when HOME is set).
    static std::vector<std::string> DefaultFolders();

private:
    bool Visit(CDirectoryWalker::SFolder& folder);
    void Keep(std::string path, bool isFolder);
    void NoteRefusedList(const CDirectoryWalker::SFolder& folder);

    CDirectoryWalker walker;
    CPathExclusions exclusions;
    std::set<std::string> found;
    std::set<std::string> foundFolders;     // the bundles among `found`
    std::set<std::string> starts;           // the folders searched, as walked
    std::vector<std::string> refusedLists;  // the current search's warnings of refused lists
};

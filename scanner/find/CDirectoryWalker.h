// Walks folder trees through directory descriptors: every call opens one
// name relative to an open folder, so a tree of any depth, with paths far
// beyond the system's path length limit, is walked whole. The walk keeps its
// own stack (no recursion), at most kOpenFolderLimit folders open at once,
// and enters each folder once (by device and inode), so a link that leads
// back up the tree ends there.
//
// Links to folders are followed, but only after every folder reachable
// without a link is walked, so a folder that is also reached directly keeps
// its direct path. A folder that cannot be entered or listed is recorded as
// skipped, with the reason, and the walk goes on with the rest.
//
// One instance serves the searches of one scan, on one thread: the folders
// entered and skipped accumulate over its walks.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scanner/find/SSkippedFolder.h"

class CDirectoryWalker {
public:
    // At most this many folders below the root are held open at once; a
    // deeper folder's ancestors are closed and opened again on the way back.
    static constexpr size_t kOpenFolderLimit = 32;

    // `openFolderLimit` (at least 1) replaces kOpenFolderLimit; the tests
    // make it small to walk deep trees with their folders closed and opened
    // again.
    explicit CDirectoryWalker(size_t openFolderLimit = kOpenFolderLimit);

    // One item of a listed folder, links followed: a link to a folder is a
    // folder, and a link that leads nowhere is left out of the listing.
    struct SEntry {
        std::string name;
        bool isFolder = false;
        bool viaLink = false;  // the item is a link
        bool enter = false;    // set by the visitor: walk this folder too
    };

    // A folder as listed, handed to the visitor. `descriptor` stays owned
    // by the walker and is valid only during the visit.
    struct SFolder {
        int descriptor = -1;
        const std::string& path;
        bool isRoot = false;
        std::vector<SEntry> entries;  // in the order the system lists them

        // The path of `entry`, which is in this folder.
        std::string PathOf(const SEntry& entry) const;
    };

    // Called once per folder entered, the root first. It marks the entries
    // to walk and answers true, or answers false to treat the folder as an
    // item of its own: nothing in it is walked and it is not counted as
    // entered, so another path to it is listed again.
    using Visitor = std::function<bool(SFolder& folder)>;

    // Walks the tree at `root` (an absolute path, which names the folders
    // below it), calling `visit` for each folder entered. False when the
    // root itself cannot be entered or listed (recorded in Skipped()); true
    // otherwise, also when the root was entered by an earlier walk, in which
    // case nothing is visited.
    bool Walk(const std::string& root, const Visitor& visit);

    // The folders passed over so far, in the order met.
    const std::vector<SSkippedFolder>& Skipped() const { return skipped; }

    // Ends every walk, then and after, as soon as `stop` answers true (asked
    // before each folder is entered): what was not walked by then is left
    // out, and counts neither as entered nor as skipped.
    void StopWhen(std::function<bool()> stop) { stopped = std::move(stop); }

private:
    struct SFrame;
    class CWalk;

    size_t openFolderLimit;
    std::set<std::pair<dev_t, ino_t>> entered;
    std::vector<SSkippedFolder> skipped;
    std::set<std::string> skippedPaths;  // each folder is recorded once, however often it is met
    std::function<bool()> stopped;
};

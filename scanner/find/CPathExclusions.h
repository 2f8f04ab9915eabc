// The --exclude patterns of a scan: globs matched by fnmatch(3) against
// absolute paths with kMatchFlags, so that `*` and `?` also match `/`, a
// leading `.` is nothing special, a backslash quotes the next character,
// and a pattern that matches a folder also matches everything below it.
// Each path left out is counted once, under the first pattern that matches
// it. Used by the search, on the scan thread.
#pragma once

#include <fnmatch.h>

#include <set>
#include <string>
#include <vector>

#include "scanner/find/SExclusion.h"

class CPathExclusions {
public:
    static constexpr int kMatchFlags = FNM_LEADING_DIR;

    CPathExclusions() = default;
    explicit CPathExclusions(const std::vector<std::string>& patterns);

    bool Empty() const { return counts.empty(); }

    // Whether a pattern matches `path` (absolute); when one does, the path
    // is counted under it as a plug-in or as a folder.
    bool LeavesOut(const std::string& path, bool isPlugin);

    // Each pattern with what it left out so far, in the order given.
    const std::vector<SExclusion>& Counts() const { return counts; }

    // Why `pattern` cannot be used, or empty when it can: paths are
    // absolute, so a pattern that begins with a plain character other than
    // `/` would never match.
    static std::string ProblemWith(const std::string& pattern);

private:
    std::vector<SExclusion> counts;
    std::set<std::string> leftOut;  // each path counted once, however often it is met
};

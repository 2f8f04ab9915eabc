/*
 * Matches paths against patterns in their given order and counts what each one left out.
 */
#include "scanner/find/CPathExclusions.h"

CPathExclusions::CPathExclusions(const std::vector<std::string>& patterns)
{
    for (const std::string& pattern : patterns) {
        counts.push_back({pattern, 0, 0});
    }
}

bool CPathExclusions::LeavesOut(const std::string& path, bool isPlugin)
{
    for (SExclusion& exclusion : counts) {
        if (fnmatch(exclusion.pattern.c_str(), path.c_str(), kMatchFlags) == 0) {
            // The first matching pattern takes the count; a path met again is still left out, but
            // not counted twice.
            if (leftOut.insert(path).second) {
                ++(isPlugin ? exclusion.plugins : exclusion.folders);
            }
            return true;
        }
    }
    return false;
}

std::string CPathExclusions::ProblemWith(const std::string& pattern)
{
    if (pattern.empty()) {
        return "an empty pattern matches no path";
    }
    const char first = pattern.front();
    if (first != '/' && first != '*' && first != '?' && first != '[' && first != '\\') {
        return "the pattern " + pattern + " matches no path: paths are absolute, begin it with / or *";
    }
    return {};
}

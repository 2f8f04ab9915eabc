#include "hosting/CUnitPathCache.h"

#include <algorithm>

namespace Orvanta {

CUnitPathCache::SPath CUnitPathCache::Find(int32_t unitId)
{
    auto [path, made] = paths.Emplace(unitId);
    if (made) {
        // Names are collected innermost first and turned round in one step,
        // which gives the same order as putting each in front as it is
        // found.
        path->begin = names.size();
        AddInnermostFirst(unitId, path->begin, units.count());
        path->count = names.size() - path->begin;
        std::reverse(names.begin() + static_cast<std::ptrdiff_t>(path->begin), names.end());
    }
    return *path;
}

// Each level names every unit carrying `unitId`, in list order, each
// followed by its own enclosing units.
void CUnitPathCache::AddInnermostFirst(int32_t unitId, size_t begin, int32_t levelsLeft)
{
    if (levelsLeft <= 0) {
        return;
    }
    const std::vector<int32_t>* matches = units.namedUnitsWithId(unitId);
    if (matches == nullptr) {
        return;
    }
    for (int32_t position : *matches) {
        // Units that share an identifier are all named, so a cycle through
        // several of them branches at every level. A path through distinct
        // units never holds more names than the list has units; stopping
        // there keeps such a plug-in from making the walk endless.
        if (names.size() - begin >= static_cast<size_t>(units.count())) {
            return;
        }
        names.push_back(units.nameAt(position));
        AddInnermostFirst(units.at(position).parentId, begin, levelsLeft - 1);
    }
}

}  // namespace Orvanta

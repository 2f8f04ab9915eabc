// The unit paths of one controller's parameters, each worked out once per
// unit identifier: a module lists many parameters per unit, and walking the
// parents again for each of them cost more than reading the parameters.
// Made by the parameter reader for one class and lent to its sinks
// (IUnitPaths), on the probe's one thread. Borrows the unit list, which
// must neither change nor end while the cache is used; owns the paths,
// which are views of the list's names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "hosting/IUnitPaths.h"
#include "hosting/TUnitIdMap.h"
#include "hosting/UnitList.h"

namespace Orvanta {

class CUnitPathCache final : public IUnitPaths {
public:
    explicit CUnitPathCache(const UnitList& units) : units(units) {}

    // The names of unit `unitId` and of its enclosing units, outermost
    // first. Units without a parent are never named; every unit carrying the
    // identifier is named, each followed by its own enclosing units, the
    // later ones of the list further out. A parent chain that loops is
    // followed no more levels than the list has units, and a path never
    // holds more names than that. Valid until the next call.
    std::span<const std::u16string_view> PathOf(int32_t unitId) override
    {
        if (!hasLast || unitId != lastUnitId) {
            last = Find(unitId);
            lastUnitId = unitId;
            hasLast = true;
        }
        return std::span<const std::u16string_view>(names).subspan(last.begin, last.count);
    }

private:
    struct SPath {
        size_t begin = 0;
        size_t count = 0;
    };

    SPath Find(int32_t unitId);
    void AddInnermostFirst(int32_t unitId, size_t begin, int32_t levelsLeft);

    const UnitList& units;
    std::vector<std::u16string_view> names;  // every path found, one after the other
    TUnitIdMap<SPath> paths;
    // Parameters of one unit usually follow each other: the last answer is
    // kept beside the index.
    int32_t lastUnitId = 0;
    SPath last;
    bool hasLast = false;
};

}  // namespace Orvanta

// The units of one edit controller, as the parameter reader collected them,
// with an index from unit identifier to the units that carry it, so that a
// parameter's unit path costs about one lookup per level however many units
// the controller has. Filled and read by the parameter reader on the probe's
// one thread; holds copies only, nothing of the plug-in's.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hosting/UnitInfo.h"

namespace Orvanta {

class UnitList {
public:
    // Appends a copy of `unit` and indexes it when it can be named.
    void append(const Zoq::UnitInfo& unit);

    int32_t count() const { return static_cast<int32_t>(units.size()); }
    const Zoq::UnitInfo& at(int32_t index) const { return units[static_cast<size_t>(index)]; }
    // The unit's name as the plug-in wrote it: up to its first zero unit, at
    // most its 128 units. Valid until the next append.
    std::u16string_view nameAt(int32_t index) const
    {
        return {units[static_cast<size_t>(index)].unitName, nameLengths[static_cast<size_t>(index)]};
    }

    // Positions, in list order, of the units with identifier `unitId` that
    // have a parent. Units without a parent (the root) are never named, so
    // they are left out. Null when there is none.
    const std::vector<int32_t>* namedUnitsWithId(int32_t unitId) const;

private:
    std::vector<Zoq::UnitInfo> units;
    std::vector<size_t> nameLengths;
    std::unordered_map<int32_t, std::vector<int32_t>> namedById;
};

}  // namespace Orvanta

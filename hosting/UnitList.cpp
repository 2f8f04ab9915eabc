#include "hosting/UnitList.h"

#include "base/UString.h"

namespace Orvanta {

namespace {

constexpr int32_t kNameUnits = 128;

}  // namespace

void UnitList::append(const Zoq::UnitInfo& unit)
{
    units.push_back(unit);
    nameLengths.push_back(static_cast<size_t>(UString(units.back().unitName, kNameUnits).getLength()));
    if (unit.parentId >= 0) {
        namedById[unit.unitId].push_back(count() - 1);
    }
}

const std::vector<int32_t>* UnitList::namedUnitsWithId(int32_t unitId) const
{
    auto found = namedById.find(unitId);
    return found == namedById.end() ? nullptr : &found->second;
}

}  // namespace Orvanta

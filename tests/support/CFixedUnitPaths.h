// Unit paths for tests that call a parameter sink by hand: the path of each
// unit identifier fixed in advance, an identifier without one empty. Counts
// how often each unit's path was asked for, since a sink should ask once a
// unit and class, however many parameters the unit has.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "hosting/IUnitPaths.h"

namespace zoqtest {

class CFixedUnitPaths final : public Orvanta::IUnitPaths {
public:
    CFixedUnitPaths() = default;
    explicit CFixedUnitPaths(std::map<int32_t, std::vector<std::u16string_view>> paths) : paths(std::move(paths)) {}

    std::span<const std::u16string_view> PathOf(int32_t unitId) override
    {
        ++asked[unitId];
        const auto found = paths.find(unitId);
        return found == paths.end() ? std::span<const std::u16string_view>() : found->second;
    }

    std::map<int32_t, int> asked;  // unit identifier: the times its path was asked for

private:
    std::map<int32_t, std::vector<std::u16string_view>> paths;
};

}  // namespace zoqtest

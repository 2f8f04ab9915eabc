// A map from unit identifier to a value, for the caches of one class's unit
// paths (CUnitPathCache, CInfoFileSink), which look one up for every
// parameter. Controllers as a rule number their units from 0 upwards, so
// identifiers from 0 to kDenseIds - 1 are held in a vector indexed by them,
// any other in a hash map: a lookup is then mostly an index, while an odd
// numbering costs no more memory than its units. Used on one thread; owns
// its values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orvanta {

template <typename T>
class TUnitIdMap {
public:
    static constexpr int32_t kDenseIds = 1024;

    // The value for `unitId`, and true when it was made just now (value
    // initialised). The address is valid until the next call.
    std::pair<T*, bool> Emplace(int32_t unitId)
    {
        if (unitId >= 0 && unitId < kDenseIds) {
            const auto index = static_cast<std::size_t>(unitId);
            if (index >= dense.size()) {
                dense.resize(index + 1);
            }
            std::optional<T>& slot = dense[index];
            const bool made = !slot.has_value();
            if (made) {
                slot.emplace();
            }
            return {&*slot, made};
        }
        auto [found, made] = sparse.try_emplace(unitId);
        return {&found->second, made};
    }

    void Clear()
    {
        dense.clear();
        sparse.clear();
    }

private:
    std::vector<std::optional<T>> dense;
    std::unordered_map<int32_t, T> sparse;
};

}  // namespace Orvanta

#include "driver/CDescribingSink.h"

#include <vector>

#include "base/UString.h"

CDescribingSink::CDescribingSink(CDescriptionWriter& writer, Orvanta::IParameterSink* alsoTo)
    : writer(writer), alsoTo(alsoTo)
{}

void CDescribingSink::OnClassBegin(std::string_view className)
{
    if (alsoTo != nullptr) {
        alsoTo->OnClassBegin(className);
    }
    units.clear();
    unitsById.Clear();
    writer.BeginParameters(alsoTo != nullptr);
}

void CDescribingSink::OnParameter(int32_t id, std::u16string_view title, int32_t unitId,
                                  std::span<const std::u16string_view> unitPath)
{
    if (alsoTo != nullptr) {
        alsoTo->OnParameter(id, title, unitId, unitPath);
    }
    name.clear();
    Orvanta::UString::appendUtf8(title.data(), static_cast<int32_t>(title.size()), name);
    writer.Utf8Parameter(id, name, UnitsOf(unitId, unitPath));
}

void CDescribingSink::OnClassEnd()
{
    if (alsoTo != nullptr) {
        alsoTo->OnClassEnd();
    }
    writer.EndParameters();
    units.clear();
    unitsById.Clear();
}

// The reader gives one unit the same path throughout a class.
std::string_view CDescribingSink::UnitsOf(int32_t unitId, std::span<const std::u16string_view> unitPath)
{
    auto [found, made] = unitsById.Emplace(unitId);
    if (made) {
        std::vector<std::string> names;
        names.reserve(unitPath.size());
        for (const std::u16string_view unit : unitPath) {
            names.emplace_back();
            Orvanta::UString::appendUtf8(unit.data(), static_cast<int32_t>(unit.size()), names.back());
        }
        found->begin = units.size();
        CDescriptionWriter::AppendUnits(names, &units);
        found->size = units.size() - found->begin;
    }
    return std::string_view(units).substr(found->begin, found->size);
}

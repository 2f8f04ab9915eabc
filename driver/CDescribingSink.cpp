/*
 * Turns the events of one class's parameters into JSON text for the writer. OnClassBegin empties
 * the per-class store, OnParameter converts the title and fetches the unit path's JSON, and
 * OnClassEnd closes the line. That store is one string of path texts laid end to end, plus a map
 * from unit identifier to a place in it. Where a second sink is set, it gets each event first.
 */
#include "driver/CDescribingSink.h"

#include <span>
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
    // The map's entries are offsets into `units`, so the two are emptied together.
    units.clear();
    unitsById.Clear();
    writer.BeginParameters(alsoTo != nullptr);
}

void CDescribingSink::OnParameter(int32_t id, std::u16string_view title, int32_t unitId, Orvanta::IUnitPaths& unitPaths)
{
    if (alsoTo != nullptr) {
        alsoTo->OnParameter(id, title, unitId, unitPaths);
    }
    ToUtf8(title, &name);
    writer.Utf8Parameter(id, name, UnitsOf(unitId, unitPaths));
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

// Most titles are ASCII, which is its own UTF-8: copied unit by unit, and
// converted in full only where a unit is not.
void CDescribingSink::ToUtf8(std::u16string_view text, std::string* utf8)
{
    utf8->resize(text.size());
    char* out = utf8->data();
    // Gathers the bits of every unit: an é (0xE9) lifts `all` to 0x80 or more, and the cut-down
    // bytes are thrown away.
    char16_t all = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        all |= text[i];
        out[i] = static_cast<char>(text[i]);
    }
    if (all >= 0x80) {
        utf8->clear();
        Orvanta::UString::appendUtf8(text.data(), static_cast<int32_t>(text.size()), *utf8);
    }
}

// The reader gives one unit the same path throughout a class.
std::string_view CDescribingSink::UnitsOf(int32_t unitId, Orvanta::IUnitPaths& unitPaths)
{
    auto [found, made] = unitsById.Emplace(unitId);
    if (made) {
        const std::span<const std::u16string_view> unitPath = unitPaths.PathOf(unitId);
        std::vector<std::string> names;
        names.reserve(unitPath.size());
        for (const std::u16string_view unit : unitPath) {
            names.emplace_back();
            Orvanta::UString::appendUtf8(unit.data(), static_cast<int32_t>(unit.size()), names.back());
        }
        // Kept as an offset, since appending may move the string: a first path of ["A"] takes
        // bytes 0 to 4, the next begins at 5.
        found->begin = units.size();
        CDescriptionWriter::AppendUnits(names, &units);
        found->size = units.size() - found->begin;
    }
    return std::string_view(units).substr(found->begin, found->size);
}

#include "hosting/CInfoFileSink.h"

#include <algorithm>
#include <cstring>

#include "base/UString.h"

namespace Orvanta {

void CInfoFileSink::OnClassBegin(std::string_view className)
{
    text.BeginInstrument(className);
    pathLines.clear();
    pathsByUnit.clear();
    hasLast = false;
}

void CInfoFileSink::OnParameter(int32_t id, std::u16string_view title, int32_t unitId,
                                std::span<const std::u16string_view> unitPath)
{
    char name[kNameBytes];
    text.BeginParameter(id);
    text.NameLine(NarrowName(title, name));
    text.Lines(PathLines(unitId, unitPath));
}

void CInfoFileSink::OnClassEnd()
{
    pathLines.clear();
    pathsByUnit.clear();
    hasLast = false;
}

// The unit count line and the unit name lines of `unitPath`, made the first
// time `unitId` comes.
std::string_view CInfoFileSink::PathLines(int32_t unitId, std::span<const std::u16string_view> unitPath)
{
    if (!hasLast || unitId != lastUnitId) {
        auto found = pathsByUnit.find(unitId);
        if (found == pathsByUnit.end()) {
            SLines lines;
            lines.begin = pathLines.size();
            CInfoFileText::AppendNumberLine(&pathLines, static_cast<long long>(unitPath.size()));
            char name[kNameBytes];
            for (const std::u16string_view unit : unitPath) {
                CInfoFileText::AppendNameLine(&pathLines, NarrowName(unit, name));
            }
            lines.size = pathLines.size() - lines.begin;
            found = pathsByUnit.emplace(unitId, lines).first;
        }
        last = found->second;
        lastUnitId = unitId;
        hasLast = true;
    }
    return std::string_view(pathLines).substr(last.begin, last.size);
}

std::string_view CInfoFileSink::NarrowName(std::u16string_view name, char (&buffer)[kNameBytes])
{
    // toAscii copies exactly `units` bytes unless a zero unit ends the name
    // sooner; a unit with a zero low byte ends the text as well.
    const auto units = static_cast<int32_t>(std::min(name.size(), kNameUnits));
    // The view is only read; UString takes its buffer as writable.
    UString(const_cast<char16_t*>(name.data()), units).toAscii(buffer, kNameBytes);
    return {buffer, strnlen(buffer, static_cast<std::size_t>(units))};
}

}  // namespace Orvanta

#include "hosting/CInfoFileSink.h"

namespace Orvanta {

void CInfoFileSink::OnClassBegin(std::string_view className)
{
    text.BeginInstrument(className);
    ForgetPaths();
}

void CInfoFileSink::OnParameter(int32_t id, std::u16string_view title, int32_t unitId,
                                std::span<const std::u16string_view> unitPath)
{
    text.BeginParameter(id);
    text.NameLine(title);
    text.Lines(PathLines(unitId, unitPath));
}

void CInfoFileSink::OnClassEnd()
{
    ForgetPaths();
}

// Unit identifiers name other units in the next class.
void CInfoFileSink::ForgetPaths()
{
    pathLines.clear();
    pathsByUnit.Clear();
    hasLast = false;
}

// The unit count line and the unit name lines of `unitPath`, made the first
// time `unitId` comes.
std::string_view CInfoFileSink::PathLines(int32_t unitId, std::span<const std::u16string_view> unitPath)
{
    if (!hasLast || unitId != lastUnitId) {
        auto [lines, made] = pathsByUnit.Emplace(unitId);
        if (made) {
            lines->begin = pathLines.size();
            CInfoFileText::AppendNumberLine(&pathLines, static_cast<long long>(unitPath.size()));
            for (const std::u16string_view unit : unitPath) {
                CInfoFileText::AppendNameLine(&pathLines, unit);
            }
            lines->size = pathLines.size() - lines->begin;
        }
        last = *lines;
        lastUnitId = unitId;
        hasLast = true;
    }
    return std::string_view(pathLines).substr(last.begin, last.size);
}

}  // namespace Orvanta

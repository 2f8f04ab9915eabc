#include "hosting/CInfoFileSink.h"

#include <span>

namespace Orvanta {

void CInfoFileSink::OnClassBegin(std::string_view className)
{
    text.BeginInstrument(className);
    ForgetPaths();
}

void CInfoFileSink::OnParameter(int32_t id, std::u16string_view title, int32_t unitId, IUnitPaths& unitPaths)
{
    text.BeginParameter(id);
    text.NameLine(title);
    text.Lines(PathLines(unitId, unitPaths));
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

// The unit count line and the unit name lines of the unit's path, made the
// first time `unitId` comes.
std::string_view CInfoFileSink::PathLines(int32_t unitId, IUnitPaths& unitPaths)
{
    if (!hasLast || unitId != lastUnitId) {
        auto [lines, made] = pathsByUnit.Emplace(unitId);
        if (made) {
            const std::span<const std::u16string_view> unitPath = unitPaths.PathOf(unitId);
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

/*
 * Sorts a plug-in under the report's filter kinds, judging by its classes before its instruments.
 */
#include "scanner/document/SReportPlugin.h"

#include <algorithm>

std::vector<std::string_view> SReportPlugin::Kinds() const
{
    auto any = [this](bool instrument) {
        return std::any_of(classes.begin(), classes.end(),
                           [instrument](const SClass& described) { return described.instrument == instrument; });
    };
    std::vector<std::string_view> kinds;
    // Listed instruments count only without classes: with one non-instrument class the answer is
    // just "other".
    if (any(true) || (classes.empty() && !instruments.empty())) {
        kinds.push_back(kInstrument);
    }
    if (any(false)) {
        kinds.push_back(kOther);
    }
    return kinds;
}

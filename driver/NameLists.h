// The built-in plug-in name lists. Each entry is compared with a plug-in's
// whole base name (its file name without the last extension), byte for byte
// and with case; the lists are searched in the order given here.
#pragma once

#include <array>
#include <string_view>

// Plug-ins that are not probed at all: effects, and plug-in sets that only
// load inside their own host.
extern const std::array<std::string_view, 14> kIgnoredPluginNames;

// Instruments that are answered with a record holding only the bypass
// parameter, without being loaded.
extern const std::array<std::string_view, 2> kFixedRecordInstrumentNames;

// Instruments that are only reported as listed, without being loaded.
extern const std::array<std::string_view, 7> kListedInstrumentNames;

// The one instrument whose ".dll" file is a component module.
extern const std::string_view kComponentDllInstrumentName;

// Whether `name` equals one entry of `names` exactly.
template <std::size_t N>
bool IsNameInList(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (const std::string_view entry : names) {
        if (entry == name) {
            return true;
        }
    }
    return false;
}

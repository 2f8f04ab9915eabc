// Which route probes a plug-in, as the scan reports it.
#pragma once

#include "scanner/find/SNamed.h"

enum class EPluginKind {
    Legacy,
    Component
};

// Each kind's name in the documents and the cache (see NameOf, ParseName).
inline constexpr SNamed<EPluginKind> kPluginKindNames[] = {
    {EPluginKind::Legacy, "legacy"},
    {EPluginKind::Component, "component"},
};
constexpr const auto& NamesOf(EPluginKind)
{
    return kPluginKindNames;
}

// Which route probes a plug-in, as the scan reports it.
#pragma once

#include <initializer_list>
#include <string_view>

enum class EPluginKind {
    Legacy,
    Component
};

constexpr std::string_view PluginKindName(EPluginKind kind)
{
    return kind == EPluginKind::Component ? "component" : "legacy";
}

// The kind named `name`; false when no kind has that name.
constexpr bool ParsePluginKind(std::string_view name, EPluginKind* kind)
{
    for (EPluginKind candidate : {EPluginKind::Legacy, EPluginKind::Component}) {
        if (PluginKindName(candidate) == name) {
            *kind = candidate;
            return true;
        }
    }
    return false;
}

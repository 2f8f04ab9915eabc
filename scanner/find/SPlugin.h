// One plug-in found by the scan: where it is and which route probes it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

enum class PluginKind {
    Legacy,
    Component
};

constexpr std::string_view PluginKindName(PluginKind kind)
{
    return kind == PluginKind::Component ? "component" : "legacy";
}

// The kind named `name`; false when no kind has that name.
constexpr bool ParsePluginKind(std::string_view name, PluginKind* kind)
{
    for (PluginKind candidate : {PluginKind::Legacy, PluginKind::Component}) {
        if (PluginKindName(candidate) == name) {
            *kind = candidate;
            return true;
        }
    }
    return false;
}

struct SPlugin {
    std::string path;  // absolute, as the search found it; a bundle is its folder
    PluginKind kind = PluginKind::Legacy;
};

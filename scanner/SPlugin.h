// One plug-in found by the scan: where it is and which route probes it.
#pragma once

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

struct SPlugin {
    std::string path;  // absolute, as the search found it; a bundle is its folder
    PluginKind kind = PluginKind::Legacy;
};

/*
 * Sorts a plug-in path by its text alone, into a name rule and a reader. NameRuleOf cuts out the
 * base name with BaseNameOf, lets NameRuleOfBaseName search the lists, and builds the fixed record
 * on request; RouteOf works apart from it, from the base name and the extension. Splitting and
 * lower-casing come from CFileSearch, and no state is kept here between calls.
 */
#include "driver/PluginRules.h"

#include "driver/NameLists.h"
#include "driver/ParameterIds.h"
#include "filesearch/CFileSearch.h"

const std::string_view kComponentExtension = ".zoq3";

namespace {

constexpr std::string_view kDllExtension = ".dll";

}  // namespace

bool BaseNameOf(const std::string& pluginPath, std::string* baseName)
{
    // A split can succeed and still give an empty name, so both are tested.
    return CFileSearch::SplitPath(&pluginPath, nullptr, baseName, nullptr, false) && !baseName->empty();
}

std::string LowerExtensionOf(const std::string& pluginPath, bool nameOnly)
{
    std::string extension;
    CFileSearch::SplitPath(&pluginPath, nullptr, nullptr, &extension, nameOnly);
    CFileSearch().MakeStringAllLower(&extension);
    return extension;
}

// The base name is taken together with the extension here, as the route
// looks at the whole file name.
PluginRoute RouteOf(const std::string& pluginPath)
{
    std::string baseName, extension;
    CFileSearch::SplitPath(&pluginPath, nullptr, &baseName, &extension, false);
    CFileSearch().MakeStringAllLower(&extension);
    // Only the extension was lower-cased: "Vireo.DLL" goes to the component reader, "vireo.dll" to
    // the legacy one.
    const bool component =
        extension == kComponentExtension || (baseName == kComponentDllInstrumentName && extension == kDllExtension);
    return component ? PluginRoute::Component : PluginRoute::Legacy;
}

NameRule NameRuleOfBaseName(std::string_view baseName)
{
    if (IsNameInList(kIgnoredPluginNames, baseName)) {
        return NameRule::Ignored;
    }
    if (IsNameInList(kFixedRecordInstrumentNames, baseName)) {
        return NameRule::FixedRecord;
    }
    if (IsNameInList(kListedInstrumentNames, baseName)) {
        return NameRule::Listed;
    }
    return NameRule::None;
}

NameRule NameRuleOf(const std::string& pluginPath, SZOQiInfo* fixedRecord)
{
    std::string baseName;
    if (!BaseNameOf(pluginPath, &baseName)) {
        return NameRule::Ignored;
    }
    const NameRule rule = NameRuleOfBaseName(baseName);
    // ShouldIgnore passes null, as it needs the rule only.
    if (rule == NameRule::FixedRecord && fixedRecord != nullptr) {
        *fixedRecord = FixedRecordOf(baseName);
    }
    return rule;
}

SZOQiInfo FixedRecordOf(std::string_view baseName)
{
    SZOQiParameterInfo bypass;
    bypass.id = kBypassParameterId;
    bypass.name = kBypassParameterName;
    SZOQiInfo record;
    record.name = baseName;
    record.parameters.push_back(bypass);
    return record;
}

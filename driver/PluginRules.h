// The rules that decide from a plug-in's path alone, before anything is
// loaded, what the probe does with it: which name rule applies and which
// reader it goes to. The probe (CZOQiInfoFinder) applies them before it
// loads anything; the scanner asks them to know a plug-in's outcome or kind
// without starting a probe. Every function is pure and may be called from
// any thread; none throws except a failed allocation.
#pragma once

#include <string>
#include <string_view>

#include "driver/ResultCode.h"
#include "driver/SZOQiInfo.h"

// The extension of a component module, dot included, in lower case.
extern const std::string_view kComponentExtension;

// The reader a plug-in goes to.
enum class PluginRoute {
    Legacy,     // a legacy plug-in: a bundle, or a bare executable
    Component,  // a component module
};

// The name rule of a plug-in; each value is the probe's result code for it.
enum class NameRule : int {
    Listed = kResultListed,            // reported as listed, never loaded
    FixedRecord = kResultFixedRecord,  // answered with the bypass record, never loaded
    Ignored = kResultIgnored,          // not probed at all
    None = kResultNoRule,              // no rule: the plug-in is loaded and read
};

// The base name as the name rules see it: the file name without its last
// extension, asked for alone, so a final dot is not part of it. False when
// the path yields none (relative, ends in "/", or an empty name).
bool BaseNameOf(const std::string& pluginPath, std::string* baseName);

// The path's extension, dot included, lower-cased all or nothing as
// CFileSearch::MakeStringAllLower does; empty when the name has none or the
// path does not split. With `nameOnly`, `pluginPath` is a bare file name, as
// a folder listing gives it.
std::string LowerExtensionOf(const std::string& pluginPath, bool nameOnly = false);

// Component for the component extension in any case, and for the ".dll"
// file of the one instrument that ships its component module under that
// extension (kComponentDllInstrumentName, compared with case); Legacy for
// every other path, including those without an extension.
PluginRoute RouteOf(const std::string& pluginPath);

// The rule of a base name (not a path): Ignored for the ignore list,
// FixedRecord and Listed for the instrument lists, None otherwise.
NameRule NameRuleOfBaseName(std::string_view baseName);

// The rule of a plug-in path as the probe applies it: Ignored also when the
// path yields no base name. On FixedRecord, `fixedRecord` (when not null)
// receives the one record the probe writes for it; otherwise it is left
// as it was.
NameRule NameRuleOf(const std::string& pluginPath, SZOQiInfo* fixedRecord);

// The record written for a fixed-record instrument: named `baseName`, with
// the bypass parameter alone.
SZOQiInfo FixedRecordOf(std::string_view baseName);

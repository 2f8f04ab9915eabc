#include "driver/CZOQiInfoFinder.h"

#include <utility>

#include "driver/CInfoFile.h"
#include "driver/CPluginExitGuard.h"
#include "driver/PluginRules.h"
#include "driver/ResultCode.h"
#include "filesearch/CFileSearch.h"
#include "hosting/CZOQ3ParamFinder.h"
#include "legacy/CZOQ2ParamFinder.h"

CZOQiInfoFinder::CZOQiInfoFinder(const std::string& outputPath) : outputPath(outputPath) {}

int CZOQiInfoFinder::GetZOQiInfo(const std::string& pluginPath)
{
    if (outputPath.empty() || pluginPath.empty()) {
        return kResultBadArguments;
    }
    SZOQiInfo fixedRecord;
    switch (NameRuleOf(pluginPath, &fixedRecord)) {
    case NameRule::Ignored:
        return kResultIgnored;
    case NameRule::Listed:
        return kResultListed;
    case NameRule::FixedRecord:
        return WriteFixedRecord(std::move(fixedRecord));
    case NameRule::None:
        break;
    }
    if (LowerExtensionOf(pluginPath).empty()) {
        return kResultNoInstance;
    }
    const int read = ReadWithRoute(pluginPath);
    if (read != kResultSuccess) {
        return read;
    }
    return OutputZOQiInfo() ? kResultSuccess : kResultWriteFailed;
}

// The reader object lives only for its one call, so the plug-in is let go
// before anything is written. The guard outlives the reader: the plug-in's
// code runs until it is unloaded.
int CZOQiInfoFinder::ReadWithRoute(const std::string& pluginPath)
{
    CPluginExitGuard guard;
    if (RouteOf(pluginPath) == PluginRoute::Component) {
        Orvanta::CZOQ3ParamFinder reader(&componentInfo);
        return reader.LoadAndReadZOQ3(pluginPath);
    }
    CZOQ2ParamFinder reader(&instruments);
    return reader.LoadAndReadZOQ2(pluginPath);
}

int CZOQiInfoFinder::WriteFixedRecord(SZOQiInfo record)
{
    instruments.push_back(std::move(record));
    return OutputZOQiInfo() ? kResultFixedRecord : kResultWriteFailed;
}

bool CZOQiInfoFinder::ShouldIgnore(const std::string& pluginPath) const
{
    return NameRuleOf(pluginPath, nullptr) == NameRule::Ignored;
}

int CZOQiInfoFinder::IsSpecial(const std::string& pluginPath)
{
    std::string baseName;
    if (!BaseNameOf(pluginPath, &baseName)) {
        return kResultBadArguments;
    }
    switch (NameRuleOfBaseName(baseName)) {
    case NameRule::FixedRecord:
        return WriteFixedRecord(FixedRecordOf(baseName));
    case NameRule::Listed:
        return kResultListed;
    case NameRule::Ignored:
    case NameRule::None:
        break;
    }
    return kResultNoRule;
}

void CZOQiInfoFinder::MakeStringAllLower(std::string* text) const
{
    CFileSearch().MakeStringAllLower(text);
}

bool CZOQiInfoFinder::OutputZOQiInfo()
{
    if (!componentInfo.Text().Empty()) {
        return CInfoFile::Write(outputPath, componentInfo.Text());
    }
    return CInfoFile::Write(outputPath, &instruments);
}

void CZOQiInfoFinder::ReplaceUnusableLetters(std::string* text) const
{
    CInfoFile::ReplaceUnusableLetters(text);
}

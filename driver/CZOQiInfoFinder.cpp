#include "driver/CZOQiInfoFinder.h"

#include <cstdio>
#include <filesystem>

#include "driver/NameLists.h"
#include "driver/ParameterIds.h"
#include "driver/ResultCode.h"
#include "filesearch/CFileSearch.h"
#include "hosting/CZOQ3ParamFinder.h"
#include "legacy/CZOQ2ParamFinder.h"

namespace {

constexpr const char* kComponentExtension = ".zoq3";
constexpr const char* kDllExtension = ".dll";

// The base name as the name rules see it: asked for alone, so a final dot
// is not part of it.
bool GetBaseName(const std::string& pluginPath, std::string* baseName)
{
    return CFileSearch::SplitPath(&pluginPath, nullptr, baseName, nullptr, false) && !baseName->empty();
}

bool WriteCountLine(std::FILE* file, std::size_t count)
{
    return std::fprintf(file, "%zu%s", count, "\n") >= 0;
}

bool WriteIdLine(std::FILE* file, int32_t id)
{
    return std::fprintf(file, "%d%s", static_cast<int>(id), "\n") >= 0;
}

// Written from the string's own length, so a name of any size goes out whole.
bool WriteTextLine(std::FILE* file, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fputc('\n', file) != EOF;
}

// A failed write must not leave a cut file that looks like a result. Only a
// regular file is removed: a device or a link named as output stays.
void RemoveIfRegularFile(const std::string& path)
{
    std::error_code ignored;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored)))
        std::remove(path.c_str());
}

} // namespace

CZOQiInfoFinder::CZOQiInfoFinder(const std::string& outputPath) : outputPath(outputPath) {}

int CZOQiInfoFinder::GetZOQiInfo(const std::string& pluginPath)
{
    if (outputPath.empty() || pluginPath.empty())
        return kResultBadArguments;
    if (ShouldIgnore(pluginPath))
        return kResultIgnored;
    const int special = IsSpecial(pluginPath);
    if (special != kResultNoRule)
        return special;

    // Cannot fail: ShouldIgnore has answered true for every path that does not split.
    std::string baseName, extension;
    CFileSearch::SplitPath(&pluginPath, nullptr, &baseName, &extension, false);
    MakeStringAllLower(&extension);
    if (extension.empty())
        return kResultNoInstance;

    const int read = ReadWithRoute(pluginPath, baseName, extension);
    if (read != kResultSuccess)
        return read;
    return OutputZOQiInfo() ? kResultSuccess : kResultWriteFailed;
}

// The reader object lives only for its one call, so the plug-in is let go
// before anything is written.
int CZOQiInfoFinder::ReadWithRoute(const std::string& pluginPath, const std::string& baseName,
                                   const std::string& extension)
{
    const bool component =
        extension == kComponentExtension || (baseName == kComponentDllInstrumentName && extension == kDllExtension);
    if (component) {
        Orvanta::CZOQ3ParamFinder reader(&instruments);
        return reader.LoadAndReadZOQ3(pluginPath);
    }
    CZOQ2ParamFinder reader(&instruments);
    return reader.LoadAndReadZOQ2(pluginPath);
}

bool CZOQiInfoFinder::ShouldIgnore(const std::string& pluginPath) const
{
    std::string baseName;
    if (!GetBaseName(pluginPath, &baseName))
        return true;
    return IsNameInList(kIgnoredPluginNames, baseName);
}

int CZOQiInfoFinder::IsSpecial(const std::string& pluginPath)
{
    std::string baseName;
    if (!GetBaseName(pluginPath, &baseName))
        return kResultBadArguments;

    if (IsNameInList(kFixedRecordInstrumentNames, baseName)) {
        SZOQiParameterInfo bypass;
        bypass.id = kBypassParameterId;
        bypass.name = kBypassParameterName;
        SZOQiInfo record;
        record.name = baseName;
        record.parameters.push_back(bypass);
        instruments.push_back(record);
        return OutputZOQiInfo() ? kResultFixedRecord : kResultWriteFailed;
    }
    if (IsNameInList(kListedInstrumentNames, baseName))
        return kResultListed;
    return kResultNoRule;
}

void CZOQiInfoFinder::MakeStringAllLower(std::string* text) const
{
    CFileSearch().MakeStringAllLower(text);
}

bool CZOQiInfoFinder::OutputZOQiInfo()
{
    if (instruments.empty())
        return true;
    if (outputPath.empty())
        return false;
    std::FILE* file = std::fopen(outputPath.c_str(), "w");
    if (!file)
        return false;

    bool written = WriteCountLine(file, instruments.size());
    for (auto instrument = instruments.begin(); written && instrument != instruments.end(); ++instrument) {
        ReplaceUnusableLetters(&instrument->name);
        written = WriteTextLine(file, instrument->name) && WriteCountLine(file, instrument->parameters.size());
        for (auto parameter = instrument->parameters.begin(); written && parameter != instrument->parameters.end();
             ++parameter) {
            ReplaceUnusableLetters(&parameter->name);
            written = WriteIdLine(file, parameter->id) && WriteTextLine(file, parameter->name) &&
                      WriteCountLine(file, parameter->unitNames.size());
            for (auto unit = parameter->unitNames.begin(); written && unit != parameter->unitNames.end(); ++unit) {
                ReplaceUnusableLetters(&*unit);
                written = WriteTextLine(file, *unit);
            }
        }
    }
    // Buffered output reports a full device only here, so both must be checked.
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written)
        RemoveIfRegularFile(outputPath);
    return written;
}

void CZOQiInfoFinder::ReplaceUnusableLetters(std::string* text) const
{
    if (!text)
        return;
    for (char& c : *text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F)
            c = ' ';
    }
}

#include "driver/CZOQiInfoFinder.h"

#include <charconv>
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

// Lines are collected in memory and handed to the C library a block at a
// time: formatting each line through the stream costs more than reading the
// parameters on a large module.
class LineWriter {
public:
    explicit LineWriter(std::FILE* file) : file(file) {}

    void Number(long long number)
    {
        char digits[24];
        const auto converted = std::to_chars(digits, digits + sizeof digits, number);
        buffer.append(digits, converted.ptr);
        EndLine();
    }

    // Written from the string's own length, so a name of any size goes out whole.
    void Text(const std::string& text)
    {
        buffer += text;
        EndLine();
    }

    // Writes what is left; false when any write failed.
    bool Finish()
    {
        Flush();
        return written;
    }

private:
    static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

    void EndLine()
    {
        buffer += '\n';
        if (buffer.size() >= kBlockSize)
            Flush();
    }

    void Flush()
    {
        written = written && std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
        buffer.clear();
    }

    std::FILE* file;
    std::string buffer;
    bool written = true;
};

// A failed write must not leave a cut file that looks like a result. Only a
// regular file is removed: a device or a link named as output stays.
void RemoveIfRegularFile(const std::string& path)
{
    std::error_code ignored;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored)))
        std::remove(path.c_str());
}

}  // namespace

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

    LineWriter lines(file);
    lines.Number(static_cast<long long>(instruments.size()));
    for (SZOQiInfo& instrument : instruments) {
        ReplaceUnusableLetters(&instrument.name);
        lines.Text(instrument.name);
        lines.Number(static_cast<long long>(instrument.parameters.size()));
        for (SZOQiParameterInfo& parameter : instrument.parameters) {
            ReplaceUnusableLetters(&parameter.name);
            lines.Number(parameter.id);
            lines.Text(parameter.name);
            lines.Number(static_cast<long long>(parameter.unitNames.size()));
            for (std::string& unit : parameter.unitNames) {
                ReplaceUnusableLetters(&unit);
                lines.Text(unit);
            }
        }
    }
    bool written = lines.Finish();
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

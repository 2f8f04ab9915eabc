// The probe of one plug-in: applies the name rules, routes the plug-in to the
// legacy or the component reader by its extension (both rules live in
// PluginRules.h), and writes the info file (CInfoFile.h) from the records the
// reader collected.
#pragma once

#include <string>

#include "driver/SZOQiInfo.h"
#include "hosting/CInfoFileSink.h"

class CZOQiInfoFinder {
public:
    explicit CZOQiInfoFinder(const std::string& outputPath);

    // Probes the plug-in at `pluginPath` and answers a code of ResultCode.h:
    // 0 or 2 when the info file was written (or, on 0, when there was nothing
    // to write), 10 when it could not be written; every other code leaves the
    // output path untouched.
    int GetZOQiInfo(const std::string& pluginPath);

    // Writes what the run read to the output path with CInfoFile::Write: the
    // classes the component reader listed, or else `instruments` (legacy
    // reader, fixed records; their names are cleaned in place).
    // Answers true when the file was written completely, or when the list is
    // empty and nothing was to be written (no file is created or touched then).
    // Answers false when the file could not be opened or completely written;
    // a regular file left behind by a failed write has been removed.
    bool OutputZOQiInfo();

    // Cleans a name as the writer does: CInfoFile::ReplaceUnusableLetters.
    void ReplaceUnusableLetters(std::string* text) const;

    // True when the plug-in is not probed: its path yields no base name, or
    // the base name is on the ignore list.
    bool ShouldIgnore(const std::string& pluginPath) const;

    // Applies the instrument name lists: 1 for a listed instrument; 2 for a
    // fixed-record instrument, whose record has been appended and written (10
    // when the writing failed); 4 when the path yields no base name; 9 when
    // no list names the plug-in.
    int IsSpecial(const std::string& pluginPath);

    // Lower-cases the ASCII capitals unless the text holds a byte of 0x80 or
    // above; see CFileSearch::MakeStringAllLower.
    void MakeStringAllLower(std::string* text) const;

    const SZOQiInfoList& Instruments() const { return instruments; }
    SZOQiInfoList& Instruments() { return instruments; }

private:
    int ReadWithRoute(const std::string& pluginPath);
    // Appends `record` and writes the file: 2, or 10 when it was not written.
    int WriteFixedRecord(SZOQiInfo record);

    SZOQiInfoList instruments;
    // The component route lists its classes as info file text; a run fills
    // either this or `instruments`.
    Orvanta::CInfoFileSink componentInfo;
    std::string outputPath;
};

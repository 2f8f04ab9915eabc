// The probe of one plug-in: applies the name rules, routes the plug-in to the
// legacy or the component reader by its extension (both rules live in
// PluginRules.h), and writes the info file (CInfoFile.h) from the records the
// reader collected.
#pragma once

#include <string>

#include "driver/PluginRules.h"
#include "driver/SZOQiInfo.h"
#include "hosting/CInfoFileSink.h"

class CDescriptionWriter;
class CProbeListener;
class CZOQ2ParamFinder;

class CZOQiInfoFinder {
public:
    explicit CZOQiInfoFinder(const std::string& outputPath);

    // Probes the plug-in at `pluginPath` and answers a code of ResultCode.h:
    // 0 or 2 when the info file was written (or, on 0, when there was nothing
    // to write), 10 when it could not be written; every other code leaves the
    // output path untouched.
    int GetZOQiInfo(const std::string& pluginPath);

    // The describing form: probes as GetZOQiInfo does, with the same
    // requests in the same order, the same info file and the same code, and
    // writes a description of the plug-in (format: CDescriptionWriter.h) as
    // it goes. The classes of a component module that are no instruments,
    // and the parameters of a legacy plug-in that is no synthesizer, are read
    // after the result is settled and the info file written, with an
    // instrument's requests; what they do cannot change the code.
    int DescribeZOQi(const std::string& pluginPath, CDescriptionWriter& description);

    // Why the last probe failed (any code but 0 and 2, or 0 without an info
    // file), in one line without the program's name; empty when it did not.
    const std::string& FailureReason() const { return failureReason; }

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
    int Probe(const std::string& pluginPath, CDescriptionWriter* description);
    int ProbeWith(const std::string& pluginPath, CProbeListener& listener, CDescriptionWriter* description);
    int ApplyNameRule(NameRule rule, const std::string& pluginPath, SZOQiInfo fixedRecord, CProbeListener& listener);
    int ReadComponent(const std::string& pluginPath, CProbeListener& listener, CDescriptionWriter* description);
    int ReadLegacy(const std::string& pluginPath, CProbeListener& listener, CDescriptionWriter* description);
    static void ReadEffect(CZOQ2ParamFinder& reader, CProbeListener& listener);
    int WriteRead(int read);
    // The result stands: the reason of a failure is made, and the result
    // line written.
    int Settle(int code, CProbeListener& listener);
    bool HasRecords() const;
    // Appends `record` and writes the file: 2, or 10 when it was not written.
    int WriteFixedRecord(SZOQiInfo record);

    SZOQiInfoList instruments;
    // The component route lists its classes as info file text; a run fills
    // either this or `instruments`.
    Orvanta::CInfoFileSink componentInfo;
    std::string outputPath;
    std::string failureReason;
};

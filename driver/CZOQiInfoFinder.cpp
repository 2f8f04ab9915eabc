/*
 * Takes one plug-in from its path to a result code, the info file and, when asked, a description.
 * Both public probe forms go through Probe, which wraps ProbeWith: that one checks the arguments,
 * the name rules and the extension before it picks a reader, so a path turned away there is not
 * loaded. The component reader fills componentInfo, while the legacy reader and the fixed records
 * fill instruments, and OutputZOQiInfo writes from the one that was filled. Each return of
 * ProbeWith passes through Settle, directly or in the readers' methods, so the listener hears the
 * result. Nothing here empties the records, so one object serves one run.
 */
#include "driver/CZOQiInfoFinder.h"

#include <exception>
#include <optional>
#include <utility>

#include "driver/CDescribingSink.h"
#include "driver/CDescriptionWriter.h"
#include "driver/CInfoFile.h"
#include "driver/CPluginExitGuard.h"
#include "driver/CProbeListener.h"
#include "driver/PluginRules.h"
#include "driver/ResultCode.h"
#include "filesearch/CFileSearch.h"
#include "hosting/CZOQ3ParamFinder.h"
#include "legacy/CZOQ2ParamFinder.h"

CZOQiInfoFinder::CZOQiInfoFinder(const std::string& outputPath) : outputPath(outputPath) {}

int CZOQiInfoFinder::GetZOQiInfo(const std::string& pluginPath)
{
    return Probe(pluginPath, nullptr);
}

int CZOQiInfoFinder::DescribeZOQi(const std::string& pluginPath, CDescriptionWriter& description)
{
    return Probe(pluginPath, &description);
}

int CZOQiInfoFinder::Probe(const std::string& pluginPath, CDescriptionWriter* description)
{
    CProbeListener listener(description);
    if (description != nullptr) {
        // Begin comes before the checks, so a path that is then refused still gets a description
        // with a beginning and an end.
        description->Begin(RouteOf(pluginPath) == PluginRoute::Component);
    }
    const int code = ProbeWith(pluginPath, listener, description);
    // The listener ends with this call, so its reason is copied into the object, replacing that of
    // an earlier probe.
    failureReason = listener.Reason();
    if (description != nullptr) {
        description->End();
    }
    return code;
}

int CZOQiInfoFinder::ProbeWith(const std::string& pluginPath, CProbeListener& listener, CDescriptionWriter* description)
{
    if (outputPath.empty() || pluginPath.empty()) {
        listener.OnFailure("arguments", outputPath.empty() ? "the output path is empty" : "the plug-in path is empty");
        return Settle(kResultBadArguments, listener);
    }
    SZOQiInfo fixedRecord;
    const NameRule rule = NameRuleOf(pluginPath, &fixedRecord);
    if (rule != NameRule::None) {
        return Settle(ApplyNameRule(rule, pluginPath, std::move(fixedRecord), listener), listener);
    }
    // RouteOf answers Legacy for a path without an extension, so this test must come first to keep
    // such a file from the legacy reader. It stands after the name rules, so a listed name without
    // an extension still gets its rule's code.
    if (LowerExtensionOf(pluginPath).empty()) {
        listener.OnFailure("route", "the file name has no extension, so no reader takes it");
        return Settle(kResultNoInstance, listener);
    }
    // The plug-in's code runs until it is unloaded, within the readers.
    CPluginExitGuard guard;
    if (RouteOf(pluginPath) == PluginRoute::Component) {
        return ReadComponent(pluginPath, listener, description);
    }
    return ReadLegacy(pluginPath, listener, description);
}

int CZOQiInfoFinder::ApplyNameRule(NameRule rule, const std::string& pluginPath, SZOQiInfo fixedRecord,
                                   CProbeListener& listener)
{
    std::string baseName;
    // Ignored has two causes, and this flag tells them apart: without a base name there is nothing
    // to quote.
    const bool named = BaseNameOf(pluginPath, &baseName);
    const std::string quoted = "\"" + baseName + "\"";
    switch (rule) {
    case NameRule::Ignored:
        listener.OnFailure("name", named ? "not probed: " + quoted + " is on the ignore list"
                                         : "not probed: the path gives no base name (it is relative, or ends in "
                                           "\"/\")");
        return kResultIgnored;
    case NameRule::Listed:
        listener.OnFailure("name", "not loaded: " + quoted + " is a listed instrument");
        return kResultListed;
    case NameRule::FixedRecord:
        return WriteFixedRecord(std::move(fixedRecord));
    case NameRule::None:
        break;
    }
    return kResultNoRule;
}

// The plug-in is let go before anything is written, as the two-argument form
// has always done; the describing form keeps the module open for the classes
// that are no instruments, which are read once the result stands.
int CZOQiInfoFinder::ReadComponent(const std::string& pluginPath, CProbeListener& listener,
                                   CDescriptionWriter* description)
{
    // Declared before the reader, so they are destroyed after it: the reader is given pointers to
    // them. Without a description both stay empty and the reader writes straight to componentInfo.
    std::optional<CDescribingSink> instrumentSink;
    std::optional<CDescribingSink> otherSink;
    Orvanta::IParameterSink* sink = &componentInfo;
    if (description != nullptr) {
        sink = &instrumentSink.emplace(*description, &componentInfo);
    }
    Orvanta::CZOQ3ParamFinder reader(sink, &listener);
    if (description != nullptr) {
        // The null stands where the instrument sink has componentInfo, which keeps these classes
        // out of the info file's text.
        reader.SetOtherClassesSink(&otherSink.emplace(*description, nullptr));
    }
    const int read = reader.ReadInstrumentClasses(pluginPath);
    if (description == nullptr) {
        reader.CloseModule();
    }
    const int code = Settle(WriteRead(read), listener);
    reader.ReadOtherClasses();
    // In the two-argument form this is the second CloseModule call, so CloseModule has to allow
    // that.
    reader.CloseModule();
    return code;
}

// An instrument is closed and unloaded before anything is written; a plug-in
// that is no synthesizer is left open for the describing form to read its
// parameters once the result stands.
int CZOQiInfoFinder::ReadLegacy(const std::string& pluginPath, CProbeListener& listener,
                                CDescriptionWriter* description)
{
    CZOQ2ParamFinder reader(&instruments, &listener);
    const int read = reader.ReadInstrument(pluginPath);
    if (read != kResultNotInstrument) {
        reader.Close();
    }
    const int code = Settle(WriteRead(read), listener);
    if (description != nullptr && read == kResultNotInstrument) {
        ReadEffect(reader, listener);
    }
    reader.Close();
    return code;
}

// What its code throws ends the reading of the effect only: the result
// stands already.
void CZOQiInfoFinder::ReadEffect(CZOQ2ParamFinder& reader, CProbeListener& listener)
{
    std::string thrown;
    try {
        reader.ReadEffectParameters();
        return;
    } catch (const std::exception& exception) {
        // The text is copied out here because the exception object may be gone once the handler
        // ends.
        thrown = std::string("the plug-in's code threw an exception: ") + exception.what();
    } catch (...) {
        thrown = "the plug-in's code threw an exception";
    }
    listener.OnClassFailure(0, "exception", thrown);
}

// Writes the info file after a read that succeeded.
int CZOQiInfoFinder::WriteRead(int read)
{
    // A failed read keeps its own code and leaves the output alone: 5 stays 5, while 0 becomes 10
    // if the write fails.
    if (read != kResultSuccess) {
        return read;
    }
    return OutputZOQiInfo() ? kResultSuccess : kResultWriteFailed;
}

int CZOQiInfoFinder::Settle(int code, CProbeListener& listener)
{
    if (code == kResultWriteFailed) {
        listener.OnFailure("write", "the info file " + outputPath + " could not be written");
    }
    // A success can come without a file: a read that answers 0 but lists nothing leaves both
    // stores empty, so wroteFile is false.
    const bool wroteFile = (code == kResultSuccess || code == kResultFixedRecord) && HasRecords();
    listener.Settle(code, wroteFile);
    return code;
}

bool CZOQiInfoFinder::HasRecords() const
{
    return !instruments.empty() || !componentInfo.Text().Empty();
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
    // An ignored name counts as no rule here: "tapecho" gives 9, and ShouldIgnore is the method
    // that reports it.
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
    // A component module that lists nothing also falls through to the instruments, which are empty
    // then, so no file is made.
    if (!componentInfo.Text().Empty()) {
        return CInfoFile::Write(outputPath, componentInfo.Text());
    }
    return CInfoFile::Write(outputPath, &instruments);
}

void CZOQiInfoFinder::ReplaceUnusableLetters(std::string* text) const
{
    CInfoFile::ReplaceUnusableLetters(text);
}

#include "scanner/CProber.h"

#include <unistd.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "driver/CInfoFile.h"
#include "driver/PluginRules.h"
#include "driver/ResultCode.h"
#include "platform/InfoPlist.h"
#include "scanner/CInfoFileRead.h"
#include "scanner/contain/CChildProcess.h"
#include "scanner/contain/CProbeScratch.h"
#include "scanner/contain/SProbeStreams.h"
#include "scanner/document/CDescriptionReader.h"

namespace {

// The result the probe gives a plug-in that a name rule decides, without
// starting it: its answer, and for a fixed record the very text it writes.
// False when no rule applies.
bool ResultOfNameRule(const SPlugin& plugin, SProbeResult* result)
{
    SZOQiInfo fixedRecord;
    const NameRule rule = NameRuleOf(plugin.path, &fixedRecord);
    switch (rule) {
    case NameRule::None:
        return false;
    case NameRule::Listed:
        result->status = EProbeStatus::Listed;
        break;
    case NameRule::Ignored:
        result->status = EProbeStatus::Ignored;
        break;
    case NameRule::FixedRecord: {
        SZOQiInfoList records{std::move(fixedRecord)};
        result->info = CInfoFile::Format(&records);
        result->status = EProbeStatus::Probed;
        break;
    }
    }
    result->exitCode = static_cast<int>(rule);
    return true;
}

// Whether `code` is one the probe answers for a name rule alone.
bool IsNameRuleCode(int code)
{
    return code == kResultListed || code == kResultFixedRecord || code == kResultIgnored;
}

// The status that an exit code of the probe stands for, when it needs no
// info file.
EProbeStatus StatusOfExitCode(int code)
{
    switch (code) {
    case kResultNotInstrument:
        return EProbeStatus::NotInstrument;
    case kResultCannotLoad:
    case kResultNoEntry:
    case kResultNoInstance:
        return EProbeStatus::CannotLoad;
    case kResultWriteFailed:
        return EProbeStatus::InfoNotWritten;
    case kResultPluginExited:
        return EProbeStatus::Exited;
    default:
        return EProbeStatus::Failed;
    }
}

// The last line of `errors` in which the probe says why it failed; empty
// when there is none.
std::string ProbeLineOf(std::string_view errors)
{
    std::string_view found;
    for (size_t start = 0; start < errors.size();) {
        const size_t end = std::min(errors.find('\n', start), errors.size());
        std::string_view line = errors.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.starts_with(kProbeLinePrefix) && line.size() > kProbeLinePrefix.size()) {
            found = line;
        }
        start = end + 1;
    }
    return std::string(found);
}

// Whether the probe's process ended by itself with `code`.
bool EndedWith(const CChildProcess::SOutcome& outcome, int code)
{
    return outcome.end == CChildProcess::SOutcome::End::Exited && outcome.exitCode == code;
}

// How the probe's process ended, as a clause of a reason.
std::string EndOf(const CChildProcess::SOutcome& outcome, std::chrono::milliseconds limit)
{
    switch (outcome.end) {
    case CChildProcess::SOutcome::End::Signaled:
        return "the probe was ended by " + CChildProcess::SignalName(outcome.signal);
    case CChildProcess::SOutcome::End::TimedOut:
        return "the probe was killed after " + std::to_string(limit.count()) + " ms";
    case CChildProcess::SOutcome::End::Exited:
        return outcome.exitCode == kResultPluginExited ? std::string("the plug-in ended the probe's process")
                                                       : "the probe exited with " + std::to_string(outcome.exitCode);
    case CChildProcess::SOutcome::End::NotStarted:
        break;
    }
    return "the probe did not start";
}

// Which parameters the probe was reading when it ended, for a reason.
std::string WhatWasRead(const SPluginDescription& outline)
{
    if (outline.legacy) {
        return "the parameters of the plug-in";
    }
    for (const SPluginDescription::SClass& described : outline.classes) {
        if (described.index == outline.lastBegun) {
            return "the parameters of class " + std::to_string(described.index) + " (\"" + described.name + "\")";
        }
    }
    return "the parameters of a class";
}

// A bundle whose information list is refused unparsed is probed as one
// without a list, as the probe reads it: the error says so, after any other
// reason, so that a status that follows from it (the executable the list
// named not found, say) is not taken for the plug-in's own doing.
void NoteRefusedInfoPlist(const SPlugin& plugin, SProbeResult* result)
{
    std::string why;
    if (!InfoPlist::IsRefusedInBundle(plugin.path, &why)) {
        return;
    }
    const std::string note = "its Contents/Info.plist is refused (" + why + ") and read as absent";
    result->error = result->error.empty() ? note : result->error + "; " + note;
}

// The files a probe hands its results back in, closed however the probe
// ends, an exception included.
class CResultFiles {
public:
    CResultFiles() = default;
    ~CResultFiles()
    {
        for (int fd : files) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    CResultFiles(const CResultFiles&) = delete;
    CResultFiles& operator=(const CResultFiles&) = delete;

    bool Make(std::string* error)
    {
        files[kInfo] = CInfoFileRead::Create("info", error);
        files[kDescription] = files[kInfo] < 0 ? -1 : CInfoFileRead::Create("description", error);
        return files[kDescription] >= 0;
    }
    const CChildProcess::Files& Files() const { return files; }
    int Info() const { return files[kInfo]; }
    int Description() const { return files[kDescription]; }

    // The path by which the probe reaches the file at `index`: its own
    // descriptor, where the launcher places it.
    static std::string PathOf(int index)
    {
        return "/proc/self/fd/" + std::to_string(SProbeStreams::kFirstFileFd + index);
    }

    static constexpr int kInfo = 0;
    static constexpr int kDescription = 1;

private:
    CChildProcess::Files files{-1, -1};
};

}  // namespace

CProber::CProber(std::filesystem::path probe, std::filesystem::path workFolder, std::chrono::milliseconds limit,
                 const CProbeLauncher& launcher)
    : probe(std::move(probe)), workFolder(std::move(workFolder)), limit(limit), launcher(launcher)
{}

SProbeResult CProber::Probe(const SPlugin& plugin, unsigned long slot) const
{
    SProbeResult result;
    result.path = plugin.path;
    result.kind = plugin.kind;
    if (ResultOfNameRule(plugin, &result)) {
        return result;
    }
    CProbeScratch scratch(workFolder / std::to_string(slot));
    if (!scratch.Made()) {
        result.error = scratch.Error();
        return result;
    }
    // The results reach the scanner through files only this probe holds,
    // not through its scratch folder, where other probes could write.
    CResultFiles files;
    if (!files.Make(&result.error)) {
        return result;
    }
    auto outcome = CChildProcess::Run(launcher,
                                      {probe.string(), "--describe", CResultFiles::PathOf(CResultFiles::kDescription),
                                       plugin.path, CResultFiles::PathOf(CResultFiles::kInfo)},
                                      scratch.Path(), limit, files.Files());
    const int infoFile = files.Info();
    result.duration = outcome.duration;
    result.standardOutput = std::move(outcome.standardOutput);
    result.standardError = std::move(outcome.standardError);
    if (outcome.end == CChildProcess::SOutcome::End::NotStarted) {
        result.status = EProbeStatus::Failed;
        result.error = outcome.error;
        return result;
    }
    SPluginDescription outline;
    const std::string unreadable = ReadDescription(files.Description(), &outline, &result);
    // The probe writes its result once the instruments are read and their
    // info file written, and only then reads the other classes: a probe that
    // ends otherwise after its result ended in one of those, which costs the
    // instruments nothing. The result stands, as if the probe had exited
    // with it.
    const bool endedAfterResult = outline.result && !EndedWith(outcome, *outline.result);
    if (endedAfterResult) {
        TakeExit(*outline.result, infoFile, &result);
    } else {
        TakeEnd(outcome, infoFile, &result);
    }
    TellEnd(outcome, outline, endedAfterResult, &result);
    CheckAgainstDescription(outline, &result);
    // The probe's own word on why it failed comes first: its line on its
    // standard error, or the same reason in its description where the
    // plug-in's writes pushed the line out of what was kept.
    std::string probeLine = ProbeLineOf(result.standardError);
    if (probeLine.empty() && outline.failure) {
        probeLine = std::string(kProbeLinePrefix) + outline.failure->error;
    }
    if (!probeLine.empty()) {
        result.error = std::move(probeLine);
    }
    if (result.error.empty()) {
        result.error = unreadable;
    }
    NoteRefusedInfoPlist(plugin, &result);
    result.limit = ProbeLimitOf(result.status, outcome.reachedMemoryLimit);
    return result;
}

// A probe that read an instrument's parameters before its result writes an
// info file with it; none at all says the file went elsewhere (the plug-in
// turned the probe's descriptor away), not that there was nothing to report.
void CProber::CheckAgainstDescription(const SPluginDescription& outline, SProbeResult* result)
{
    auto readAsInstrument = [](const SPluginDescription::SParameters& parameters) {
        return parameters.begunBeforeResult && parameters.line.has_value();
    };
    bool instrument = outline.legacy && readAsInstrument(outline.legacy->parameters);
    for (const SPluginDescription::SClass& described : outline.classes) {
        instrument = instrument || (described.instrument && readAsInstrument(described.parameters));
    }
    if (result->status == EProbeStatus::Probed && result->info.empty() && instrument) {
        result->status = EProbeStatus::UnreadableInfo;
        result->error = "the probe read an instrument's parameters but its info file came back empty";
    }
}

void CProber::TakeEnd(const CChildProcess::SOutcome& outcome, int infoFile, SProbeResult* result) const
{
    switch (outcome.end) {
    case CChildProcess::SOutcome::End::TimedOut:
        result->status = EProbeStatus::TimedOut;
        result->error = EndOf(outcome, limit);
        break;
    case CChildProcess::SOutcome::End::Signaled:
        result->status = EProbeStatus::Crashed;
        result->signal = CChildProcess::SignalName(outcome.signal);
        break;
    case CChildProcess::SOutcome::End::Exited:
        TakeExit(outcome.exitCode, infoFile, result);
        break;
    case CChildProcess::SOutcome::End::NotStarted:
        break;
    }
}

// How the probe ended where it did not end by itself with its result: the
// parameters it was reading when it ended fail in the description, as the
// probe would have said they failed, and the result's reason names them, or
// else the step the probe was at. A reason of the result's own (an info
// file it could not read) stands.
void CProber::TellEnd(const CChildProcess::SOutcome& outcome, const SPluginDescription& outline, bool endedAfterResult,
                      SProbeResult* result) const
{
    const SPluginDescription::SParameters* unfinished = outline.Unfinished();
    const bool cut = outcome.end != CChildProcess::SOutcome::End::Exited || outcome.exitCode == kResultPluginExited;
    if (unfinished == nullptr && !cut && !endedAfterResult) {
        return;
    }
    const std::string end = EndOf(outcome, limit);
    std::string where;
    if (unfinished != nullptr) {
        const nlohmann::json failed = {
            {"failed", *outline.lastBegun}, {"step", kUnfinishedStep}, {"error", end + " while it read them"}};
        result->description += failed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        where = " while it read " + WhatWasRead(outline);
    } else {
        where = outline.lastStep.empty() ? "" : " at its step \"" + outline.lastStep + "\"";
        where += endedAfterResult ? " after it wrote its result" : "";
    }
    // The end alone the status and signal tell already.
    if (!where.empty() && (result->error.empty() || result->status == EProbeStatus::TimedOut)) {
        result->error = end + where;
    }
}

// Reads the description the probe left into `result` (its readable lines)
// and `outline`; answers why it could not be read whole, or nothing.
std::string CProber::ReadDescription(int file, SPluginDescription* outline, SProbeResult* result) const
{
    std::string text;
    std::string error;
    const CInfoFileRead::EOutcome read = CInfoFileRead::Read(file, kMaxInfoFileBytes, &text, &error, "description");
    if (read == CInfoFileRead::EOutcome::Missing) {
        return "the probe wrote no description";
    }
    if (read == CInfoFileRead::EOutcome::Refused) {
        return error;
    }
    text.resize(CDescriptionReader::Outline(text, outline, &error));
    result->description = std::move(text);
    if (!error.empty()) {
        return "the probe's description is unreadable from its " + error;
    }
    return outline->begun ? std::string() : "the probe wrote no description";
}

// The name rules were applied before the probe started, so an answer that
// only a name rule gives says the probe does not follow the rules this
// scanner knows: it is no result of the plug-in.
void CProber::TakeExit(int code, int infoFile, SProbeResult* result) const
{
    result->exitCode = code;
    if (code == kResultSuccess) {
        ReadInfoFile(infoFile, result);
        return;
    }
    result->status = StatusOfExitCode(code);
    if (IsNameRuleCode(code)) {
        result->status = EProbeStatus::Exited;
        result->error = "the probe answered " + std::to_string(code) +
                        ", a code of the name rules, which the plug-in's name gives no reason for: the plug-in "
                        "ended the process";
    } else if (result->status == EProbeStatus::Failed) {
        result->error = "the probe answered " + std::to_string(code) + ", which is none of its result codes";
    }
}

void CProber::ReadInfoFile(int file, SProbeResult* result) const
{
    std::string text;
    CInfoFileRead::EOutcome read = CInfoFileRead::Read(file, kMaxInfoFileBytes, &text, &result->error);
    // Success with nothing collected leaves no file; that is a plug-in
    // without instruments to report, not a fault. A fixed record always
    // has its file.
    if (read == CInfoFileRead::EOutcome::Missing && result->exitCode == kResultSuccess) {
        result->status = EProbeStatus::Probed;
        return;
    }
    if (read == CInfoFileRead::EOutcome::Missing) {
        result->status = EProbeStatus::UnreadableInfo;
        result->error = "the probe reported an info file but wrote none";
        return;
    }
    CInfoFile reader;
    if (read == CInfoFileRead::EOutcome::Refused) {
        result->status = EProbeStatus::UnreadableInfo;
    } else if (reader.Check(text)) {
        result->status = EProbeStatus::Probed;
        result->info = std::move(text);
    } else {
        result->status = EProbeStatus::UnreadableInfo;
        result->error = reader.Error();
    }
}

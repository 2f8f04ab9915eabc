#include "scanner/CProber.h"

#include "driver/CInfoFile.h"
#include "driver/PluginRules.h"
#include "driver/ResultCode.h"
#include "scanner/CInfoFileRead.h"
#include "scanner/contain/CChildProcess.h"
#include "scanner/contain/CProbeScratch.h"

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
    const std::filesystem::path infoFile = scratch.Path() / "probe.info";
    auto outcome =
        CChildProcess::Run(launcher, {probe.string(), plugin.path, infoFile.string()}, scratch.Path(), limit);
    result.duration = outcome.duration;
    switch (outcome.end) {
    case CChildProcess::SOutcome::End::NotStarted:
        result.status = EProbeStatus::Failed;
        result.error = outcome.error;
        break;
    case CChildProcess::SOutcome::End::TimedOut:
        result.status = EProbeStatus::TimedOut;
        result.error = "killed after " + std::to_string(limit.count()) + " ms";
        break;
    case CChildProcess::SOutcome::End::Signaled:
        result.status = EProbeStatus::Crashed;
        result.signal = CChildProcess::SignalName(outcome.signal);
        break;
    case CChildProcess::SOutcome::End::Exited:
        TakeExit(outcome.exitCode, infoFile, &result);
        break;
    }
    result.limit = ProbeLimitOf(result.status, outcome.reachedMemoryLimit);
    return result;
}

// The name rules were applied before the probe started, so an answer that
// only a name rule gives says the probe does not follow the rules this
// scanner knows: it is no result of the plug-in.
void CProber::TakeExit(int code, const std::filesystem::path& infoFile, SProbeResult* result) const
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

void CProber::ReadInfoFile(const std::filesystem::path& file, SProbeResult* result) const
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

#include "scanner/CProber.h"

#include "driver/CInfoFile.h"
#include "driver/ResultCode.h"
#include "scanner/CChildProcess.h"
#include "scanner/CInfoFileRead.h"
#include "scanner/CProbeScratch.h"

namespace {

// The status that an exit code of the probe stands for, when it needs no
// info file.
ProbeStatus StatusOfExitCode(int code)
{
    switch (code) {
    case kResultListed:
        return ProbeStatus::Listed;
    case kResultIgnored:
        return ProbeStatus::Ignored;
    case kResultNotInstrument:
        return ProbeStatus::NotInstrument;
    case kResultCannotLoad:
    case kResultNoEntry:
    case kResultNoInstance:
        return ProbeStatus::CannotLoad;
    case kResultWriteFailed:
        return ProbeStatus::InfoNotWritten;
    case kResultPluginExited:
        return ProbeStatus::Exited;
    default:
        return ProbeStatus::Failed;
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
        result.status = ProbeStatus::Failed;
        result.error = outcome.error;
        break;
    case CChildProcess::SOutcome::End::TimedOut:
        result.status = ProbeStatus::TimedOut;
        result.error = "killed after " + std::to_string(limit.count()) + " ms";
        break;
    case CChildProcess::SOutcome::End::Signaled:
        result.status = ProbeStatus::Crashed;
        result.signal = CChildProcess::SignalName(outcome.signal);
        break;
    case CChildProcess::SOutcome::End::Exited:
        result.exitCode = outcome.exitCode;
        if (outcome.exitCode == kResultSuccess || outcome.exitCode == kResultFixedRecord) {
            ReadInfoFile(infoFile, &result);
        } else {
            result.status = StatusOfExitCode(outcome.exitCode);
            if (result.status == ProbeStatus::Failed) {
                result.error =
                    "the probe answered " + std::to_string(outcome.exitCode) + ", which is none of its result codes";
            }
        }
        break;
    }
    result.limit = ProbeLimitOf(result.status, outcome.reachedMemoryLimit);
    return result;
}

void CProber::ReadInfoFile(const std::filesystem::path& file, SProbeResult* result) const
{
    std::string text;
    CInfoFileRead::EOutcome read = CInfoFileRead::Read(file, kMaxInfoFileBytes, &text, &result->error);
    // Success with nothing collected leaves no file; that is a plug-in
    // without instruments to report, not a fault. A fixed record always
    // has its file.
    if (read == CInfoFileRead::EOutcome::Missing && result->exitCode == kResultSuccess) {
        result->status = ProbeStatus::Probed;
        return;
    }
    if (read == CInfoFileRead::EOutcome::Missing) {
        result->status = ProbeStatus::UnreadableInfo;
        result->error = "the probe reported an info file but wrote none";
        return;
    }
    CInfoFile reader;
    if (read == CInfoFileRead::EOutcome::Refused) {
        result->status = ProbeStatus::UnreadableInfo;
    } else if (reader.Parse(text, &result->instruments)) {
        result->status = ProbeStatus::Probed;
    } else {
        result->status = ProbeStatus::UnreadableInfo;
        result->error = reader.Error();
    }
}

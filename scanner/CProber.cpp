#include "scanner/CProber.h"

#include "driver/CInfoFile.h"
#include "driver/ResultCode.h"
#include "scanner/CProcessRunner.h"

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
    default:
        return ProbeStatus::Failed;
    }
}

}  // namespace

CProber::CProber(std::filesystem::path probe, std::filesystem::path workFolder, std::chrono::milliseconds limit)
    : probe(std::move(probe)), workFolder(std::move(workFolder)), limit(limit)
{}

SProbeResult CProber::Probe(const SPlugin& plugin, unsigned long slot) const
{
    SProbeResult result;
    result.path = plugin.path;
    result.kind = plugin.kind;
    std::filesystem::path infoFile = workFolder / (std::to_string(slot) + ".info");
    std::error_code ignored;
    std::filesystem::remove(infoFile, ignored);

    auto outcome = CProcessRunner::Run({probe.string(), plugin.path, infoFile.string()}, limit);
    result.duration = outcome.duration;
    switch (outcome.end) {
    case CProcessRunner::SOutcome::End::NotStarted:
        result.status = ProbeStatus::Failed;
        result.error = outcome.error;
        break;
    case CProcessRunner::SOutcome::End::TimedOut:
        result.status = ProbeStatus::TimedOut;
        result.error = "killed after " + std::to_string(limit.count()) + " ms";
        break;
    case CProcessRunner::SOutcome::End::Signaled:
        result.status = ProbeStatus::Crashed;
        result.signal = CProcessRunner::SignalName(outcome.signal);
        break;
    case CProcessRunner::SOutcome::End::Exited:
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
    std::filesystem::remove(infoFile, ignored);
    return result;
}

void CProber::ReadInfoFile(const std::filesystem::path& file, SProbeResult* result) const
{
    std::error_code failure;
    bool exists = std::filesystem::exists(file, failure);
    // Success with nothing collected leaves no file; that is a plug-in
    // without instruments to report, not a fault. A fixed record always
    // has its file.
    if (!exists && result->exitCode == kResultSuccess) {
        result->status = ProbeStatus::Probed;
        return;
    }
    if (!exists) {
        result->status = ProbeStatus::UnreadableInfo;
        result->error = "the probe reported an info file but wrote none";
        return;
    }
    CInfoFile reader;
    if (reader.ReadFile(file, &result->instruments)) {
        result->status = ProbeStatus::Probed;
    } else {
        result->status = ProbeStatus::UnreadableInfo;
        result->error = reader.Error();
    }
}

#include "scanner/CProber.h"

#include <fstream>

#include <fmt/core.h>

#include "driver/CInfoFile.h"
#include "driver/PluginRules.h"
#include "driver/ResultCode.h"
#include "scanner/CChildProcess.h"

namespace {

// Removes the info file however the probe ends, an exception included.
class CRemovedAtEnd {
public:
    explicit CRemovedAtEnd(std::filesystem::path file) : file(std::move(file)) { Remove(); }
    ~CRemovedAtEnd() { Remove(); }
    CRemovedAtEnd(const CRemovedAtEnd&) = delete;
    CRemovedAtEnd& operator=(const CRemovedAtEnd&) = delete;
    const std::filesystem::path& Path() const { return file; }

private:
    void Remove()
    {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    std::filesystem::path file;
};

// Reads the whole file into `text`, once; false with `error` set when it
// cannot be read or is larger than the scan reads.
bool ReadWhole(const std::filesystem::path& file, uintmax_t limit, std::string* text, std::string* error)
{
    std::error_code failure;
    uintmax_t size = std::filesystem::file_size(file, failure);
    if (failure) {
        *error = "cannot read the info file: " + failure.message();
        return false;
    }
    if (size > limit) {
        *error = fmt::format("the info file holds {} bytes, more than the {} MiB a scan reads", size, limit >> 20);
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    text->resize(static_cast<size_t>(size));
    in.read(text->data(), static_cast<std::streamsize>(size));
    // The probe has ended, so the file cannot have grown; it must end here.
    if (!in || in.gcount() != static_cast<std::streamsize>(size) || in.peek() != std::ifstream::traits_type::eof()) {
        *error = "cannot read the info file " + file.string();
        return false;
    }
    return true;
}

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
        result->status = ProbeStatus::Listed;
        break;
    case NameRule::Ignored:
        result->status = ProbeStatus::Ignored;
        break;
    case NameRule::FixedRecord: {
        SZOQiInfoList records{std::move(fixedRecord)};
        result->info = CInfoFile::Format(&records);
        result->status = ProbeStatus::Probed;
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
ProbeStatus StatusOfExitCode(int code)
{
    switch (code) {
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
    if (ResultOfNameRule(plugin, &result)) {
        return result;
    }
    CRemovedAtEnd infoFile(workFolder / (std::to_string(slot) + ".info"));
    auto outcome = CChildProcess::Run({probe.string(), plugin.path, infoFile.Path().string()}, limit);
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
        TakeExit(outcome.exitCode, infoFile.Path(), &result);
        break;
    }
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
        result->error = "the probe answered " + std::to_string(code) +
                        ", a code of the name rules, which the plug-in's name gives no reason for";
    } else if (result->status == ProbeStatus::Failed) {
        result->error = "the probe answered " + std::to_string(code) + ", which is none of its result codes";
    }
}

void CProber::ReadInfoFile(const std::filesystem::path& file, SProbeResult* result) const
{
    std::error_code failure;
    // Success with nothing collected leaves no file; that is a plug-in
    // without instruments to report, not a fault.
    if (!std::filesystem::exists(file, failure)) {
        result->status = ProbeStatus::Probed;
        return;
    }
    std::string text;
    CInfoFile reader;
    if (!ReadWhole(file, kMaxInfoFileBytes, &text, &result->error)) {
        result->status = ProbeStatus::UnreadableInfo;
    } else if (reader.Check(text)) {
        result->status = ProbeStatus::Probed;
        result->info = std::move(text);
    } else {
        result->status = ProbeStatus::UnreadableInfo;
        result->error = reader.Error();
    }
}

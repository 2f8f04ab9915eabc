#include "scanner/CProber.h"

#include <fstream>

#include <fmt/core.h>

#include "driver/CInfoFile.h"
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
        result.exitCode = outcome.exitCode;
        if (outcome.exitCode == kResultSuccess || outcome.exitCode == kResultFixedRecord) {
            ReadInfoFile(infoFile.Path(), &result);
        } else {
            result.status = StatusOfExitCode(outcome.exitCode);
            if (result.status == ProbeStatus::Failed) {
                result.error =
                    "the probe answered " + std::to_string(outcome.exitCode) + ", which is none of its result codes";
            }
        }
        break;
    }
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
    std::string text;
    CInfoFile reader;
    if (!ReadWhole(file, kMaxInfoFileBytes, &text, &result->error)) {
        result->status = ProbeStatus::UnreadableInfo;
    } else if (reader.Parse(text, &result->instruments)) {
        result->status = ProbeStatus::Probed;
    } else {
        result->status = ProbeStatus::UnreadableInfo;
        result->error = reader.Error();
    }
}

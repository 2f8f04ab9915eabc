/*
 * Passes the readers' events on to the description, if there is one, and gathers the material for
 * the failure reason whether or not there is. OnFailure and OnClassFailure each keep the first
 * failure they hear, and Settle chooses between them by the result code. OnClass has to come
 * before a failure of the same class, or the message carries an empty name.
 */
#include "driver/CProbeListener.h"

#include <cstring>

#include "base/FieldText.h"
#include "driver/ResultCode.h"
#include "platform/Utf8.h"

namespace {

// JSON of an empty unit path: a legacy parameter has none.
constexpr std::string_view kNoUnits = "[]";

}  // namespace

void CProbeListener::OnStep(const char* step)
{
    if (description != nullptr) {
        description->Step(step);
    }
}

void CProbeListener::OnFailure(const char* step, const std::string& message)
{
    const std::string line = OneLine(message);
    // Later failures are described but leave the reason alone.
    if (failure.empty()) {
        failure = line;
    }
    if (description != nullptr) {
        description->Failure(step, line);
    }
}

void CProbeListener::OnCategory(int32_t category, const std::string& name)
{
    if (description != nullptr) {
        description->Legacy(category, name);
    }
}

void CProbeListener::OnReading()
{
    if (description != nullptr) {
        description->Reading(0);
    }
}

void CProbeListener::OnParameters(const SZOQiInfo& record)
{
    if (description == nullptr) {
        return;
    }
    // Nothing the plug-in does can stop the list once it is begun.
    description->BeginParameters(true);
    for (const SZOQiParameterInfo& parameter : record.parameters) {
        description->Parameter(parameter.id, parameter.name, kNoUnits);
    }
    description->EndParameters();
}

void CProbeListener::OnClass(int32_t index, const Orvanta::PClassInfo2& info, bool instrument, bool audioModule)
{
    if (audioModule) {
        // Kept even without a description, because OnClassFailure needs it; an index heard twice
        // keeps its first name.
        classNames.emplace(index, FieldText(info.className));
    }
    if (description != nullptr) {
        description->Class(index, info, instrument);
    }
}

void CProbeListener::OnReading(int32_t index)
{
    if (description != nullptr) {
        description->Reading(index);
    }
}

void CProbeListener::OnClassFailure(int32_t index, const char* step, const std::string& message)
{
    const std::string line = OneLine(message);
    // Only the instrument classes' failures, heard before the result, make
    // the reason of a probe that read none.
    if (!settled && ++failedClasses == 1) {
        // The count rises only until Settle, and only the first failure is spelled out.
        auto name = classNames.find(index);
        classFailure = "class " + std::to_string(index) + " \"" +
                       OneLine(name != classNames.end() ? name->second : std::string()) + "\" failed at step " + step +
                       ": " + line;
    }
    if (description != nullptr) {
        description->Failed(index, step, line);
    }
}

void CProbeListener::Settle(int code, bool wroteFile)
{
    settled = true;
    // With three failed classes the reason quotes the first and ends in "(and 2 more)".
    if (code == kResultSuccess && !wroteFile) {
        reason = "no instrument class could be read";
        if (!classFailure.empty()) {
            reason += ": " + classFailure;
        }
        if (failedClasses > 1) {
            reason += " (and " + std::to_string(failedClasses - 1) + " more)";
        }
        if (description != nullptr) {
            description->Failure("classes", reason);
        }
    } else if (code != kResultSuccess && code != kResultFixedRecord) {
        // A failure the plug-in reported says more than the bare code, which is used only when
        // none was kept.
        reason = failure.empty() ? "the probe answered " + std::to_string(code) : failure;
    }
    if (description != nullptr) {
        description->Result(code);
    }
}

std::string CProbeListener::OneLine(std::string_view text)
{
    std::string line;
    // The repair comes first, so the loop sees valid sequences and leaves their bytes, all 0x80 or
    // above, whole.
    AppendValidUtf8(text, line);
    for (char& c : line) {
        // Where char is signed, those bytes would be negative without the cast and be blanked as
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return line;
}

/*
 * Turns a probe result into its JSON entry and back. Write streams: CInfoFile parses the kept info
 * text and calls CInstrumentsWriter, which passes each instrument straight on to the JSON writer.
 * Read goes the other way through a parsed tree: ReadResult picks out the members and
 * ReadInstruments formats the instruments into info text again. The helpers of Read report trouble
 * by throwing, and Read turns that into false and a message. Captured output and the description
 * are written but not read back.
 */
#include "scanner/document/CProbeResultJson.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "driver/CInfoFile.h"
#include "scanner/document/CDescriptionJson.h"
#include "scanner/document/CJsonWriter.h"
#include "scanner/document/ParameterJson.h"
#include "scanner/document/ScanDocumentKeys.h"

using json = nlohmann::json;

namespace {

// The instruments are written while the info text is read, so no record is
// built for them.
class CInstrumentsWriter final : public IInfoFileVisitor {
public:
    explicit CInstrumentsWriter(CJsonWriter* out) : out(out) {}

    // No callback here marks the end of an instrument, so the previous one is closed when the next
    // begins; the parameters that follow land in the array left open.
    void OnInstrument(std::string_view name, int) override
    {
        EndInstrument();
        out->StartObject();
        out->Key(ScanKey::Instrument::kName);
        out->String(name);
        out->Key(ScanKey::Instrument::kParameters);
        out->StartArray();
        open = true;
    }

    void OnParameter(int32_t id, std::string_view name, std::span<const std::string_view> unitNames) override
    {
        WriteParameterJson(out, id, name, unitNames);
    }

    // Does nothing when none is open, so it can run before the first instrument and after a text
    // that had none.
    void EndInstrument()
    {
        if (open) {
            out->EndArray();
            out->EndObject();
            open = false;
        }
    }

private:
    CJsonWriter* out;
    bool open = false;
};

// The text was checked when the result was made, so a refusal here is a
// fault of the scanner: what was written of it cannot stand.
void WriteInstruments(const std::string& info, CJsonWriter* out)
{
    out->StartArray();
    if (!info.empty()) {
        CInstrumentsWriter instruments(out);
        CInfoFile reader;
        if (!reader.Parse(info, instruments)) {
            throw std::runtime_error("the kept info text is not an info file: " + reader.Error());
        }
        // No later instrument closes the last one, so it is closed here, before the outer array
        // ends.
        instruments.EndInstrument();
    }
    out->EndArray();
}

// A member that holds a string, or null (read as empty).
std::string StringOrNull(const json& member)
{
    return member.is_null() ? std::string() : member.get<std::string>();
}

// The instruments Write wrote, turned back into records, then into their
// info text, checked to be one.
std::string ReadInstruments(const json& list)
{
    SZOQiInfoList instruments;
    for (const auto& item : list) {
        SZOQiInfo instrument;
        instrument.name = item.at(ScanKey::Instrument::kName).get<std::string>();
        for (const auto& p : item.at(ScanKey::Instrument::kParameters)) {
            SZOQiParameterInfo parameter;
            parameter.id = p.at(ScanKey::Parameter::kId).get<int32_t>();
            parameter.name = p.at(ScanKey::Parameter::kName).get<std::string>();
            parameter.unitNames = p.at(ScanKey::Parameter::kUnitPath).get<std::vector<std::string>>();
            instrument.parameters.push_back(std::move(parameter));
        }
        instruments.push_back(std::move(instrument));
    }
    std::string info = CInfoFile::Format(&instruments);
    CInfoFile reader;
    // An empty text skips the check, just as WriteInstruments writes an empty array for it without
    // parsing.
    if (!info.empty() && !reader.Check(info)) {
        throw std::invalid_argument("instruments that no info file can hold: " + reader.Error());
    }
    return info;
}

// The value `text` names among `E`'s names, or a failure that quotes it.
template <typename E>
E Named(const char* what, const std::string& text)
{
    E value{};
    if (!ParseName(text, &value)) {
        throw std::invalid_argument("unknown " + std::string(what) + " \"" + text + "\"");
    }
    return value;
}

// A missing member makes at() throw and a wrong type makes get() throw; only the error and the
// limit may be absent.
SProbeResult ReadResult(const json& in)
{
    namespace key = ScanKey::Entry;
    SProbeResult read;
    read.path = in.at(key::kPath).get<std::string>();
    read.kind = Named<EPluginKind>("kind", in.at(key::kKind).get<std::string>());
    read.status = Named<EProbeStatus>("status", in.at(key::kStatus).get<std::string>());
    if (!in.at(key::kExitCode).is_null()) {
        read.exitCode = in.at(key::kExitCode).get<int>();
    }
    read.signal = StringOrNull(in.at(key::kSignal));
    read.error = in.contains(key::kError) ? in.at(key::kError).get<std::string>() : std::string();
    read.duration = std::chrono::milliseconds(in.at(key::kDurationMs).get<long long>());
    read.cached = in.at(key::kCached).get<bool>();
    // Absent and null both become the empty text, which ParseName must accept for EProbeLimit, or
    // the reading fails.
    read.limit = Named<EProbeLimit>("limit", in.contains(key::kLimit) ? StringOrNull(in.at(key::kLimit)) : "");
    read.info = ReadInstruments(in.at(key::kInstruments));
    return read;
}

}  // namespace

void CProbeResultJson::Write(const SProbeResult& result, CJsonWriter* out)
{
    namespace key = ScanKey::Entry;
    out->StartObject();
    WritePath(result.path, out);
    out->Key(key::kKind);
    out->String(NameOf(result.kind));
    out->Key(key::kStatus);
    out->String(NameOf(result.status));
    out->Key(key::kExitCode);
    if (result.exitCode) {
        out->Int(*result.exitCode);
    } else {
        out->Null();
    }
    out->Key(key::kSignal);
    if (result.signal.empty()) {
        out->Null();
    } else {
        out->String(result.signal);
    }
    out->Key(key::kDurationMs);
    out->Int(result.duration.count());
    out->Key(key::kCached);
    out->Bool(result.cached);
    out->Key(key::kLimit);
    if (result.limit == EProbeLimit::None) {
        out->Null();
    } else {
        out->String(NameOf(result.limit));
    }
    if (!result.error.empty()) {
        out->Key(key::kError);
        out->String(result.error);
    }
    // Either stream alone brings in both members: with only standard error filled, stdout is
    // written as an empty string.
    if (!result.standardOutput.empty() || !result.standardError.empty()) {
        out->Key(key::kOutput);
        out->StartObject();
        out->Key(ScanKey::Output::kStdout);
        out->String(result.standardOutput);
        out->Key(ScanKey::Output::kStderr);
        out->String(result.standardError);
        out->EndObject();
    }
    out->Key(key::kInstruments);
    WriteInstruments(result.info, out);
    // No key is written before this call, so it has to write its own member names into the entry
    // object, which is still open.
    CDescriptionJson::Write(result.kind, result.description, out);
    out->EndObject();
}

void CProbeResultJson::WritePath(const std::string& path, CJsonWriter* out)
{
    out->Key(ScanKey::Entry::kPath);
    out->String(path);
    if (CJsonWriter::IsUtf8(path)) {
        return;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(path.size() * 2);
    // The bytes must be unsigned: 0xE9 gives the indices 14 and 9, so "e9", while a negative char
    // shifted right would index before the table.
    for (unsigned char byte : path) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    out->Key(ScanKey::Entry::kPathBytes);
    out->String(hex);
}

bool CProbeResultJson::Read(std::string_view entry, SProbeResult* result, std::string* error)
{
    // With exceptions off, malformed text gives a discarded value, which is no object either, so
    // the one test below covers both.
    const json in = json::parse(entry, nullptr, false);
    if (!in.is_object()) {
        *error = "not a JSON object";
        return false;
    }
    // Only JSON errors and invalid_argument become a message; std::bad_alloc passes on to the
    // caller.
    try {
        *result = ReadResult(in);
        return true;
    } catch (const json::exception& e) {
        *error = e.what();
    } catch (const std::invalid_argument& e) {
        *error = e.what();
    }
    return false;
}

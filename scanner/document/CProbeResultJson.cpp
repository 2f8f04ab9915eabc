#include "scanner/document/CProbeResultJson.h"

#include <stdexcept>

#include "driver/CInfoFile.h"
#include "scanner/document/CJsonWriter.h"

using json = nlohmann::ordered_json;

namespace {

// The instruments are written while the info text is read, so no record is
// built for them.
class CInstrumentsWriter final : public IInfoFileVisitor {
public:
    explicit CInstrumentsWriter(CJsonWriter* out) : out(out) {}

    void OnInstrument(std::string_view name, int) override
    {
        EndInstrument();
        out->StartObject();
        out->Key("name");
        out->String(name);
        out->Key("parameters");
        out->StartArray();
        open = true;
    }

    void OnParameter(int32_t id, std::string_view name, std::span<const std::string_view> unitNames) override
    {
        out->StartObject();
        out->Key("id");
        out->Int(id);
        out->Key("name");
        out->String(name);
        out->Key("unitPath");
        out->StartArray();
        for (std::string_view unit : unitNames) {
            out->String(unit);
        }
        out->EndArray();
        out->EndObject();
    }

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
        instruments.EndInstrument();
    }
    out->EndArray();
}

// Records from the list Write wrote, then their info text.
std::string ReadInstruments(const json& list)
{
    SZOQiInfoList instruments;
    for (const auto& item : list) {
        SZOQiInfo instrument;
        instrument.name = item.at("name").get<std::string>();
        for (const auto& p : item.at("parameters")) {
            SZOQiParameterInfo parameter;
            parameter.id = p.at("id").get<int32_t>();
            parameter.name = p.at("name").get<std::string>();
            parameter.unitNames = p.at("unitPath").get<std::vector<std::string>>();
            instrument.parameters.push_back(std::move(parameter));
        }
        instruments.push_back(std::move(instrument));
    }
    return CInfoFile::Format(&instruments);
}

}  // namespace

void CProbeResultJson::Write(const SProbeResult& result, CJsonWriter* out)
{
    out->StartObject();
    out->Key("path");
    out->String(result.path);
    out->Key("kind");
    out->String(PluginKindName(result.kind));
    out->Key("status");
    out->String(ProbeStatusName(result.status));
    out->Key("exitCode");
    if (result.exitCode) {
        out->Int(*result.exitCode);
    } else {
        out->Null();
    }
    out->Key("signal");
    if (result.signal.empty()) {
        out->Null();
    } else {
        out->String(result.signal);
    }
    out->Key("durationMs");
    out->Int(result.duration.count());
    out->Key("cached");
    out->Bool(result.cached);
    out->Key("limit");
    if (result.limit == EProbeLimit::None) {
        out->Null();
    } else {
        out->String(ProbeLimitName(result.limit));
    }
    if (!result.error.empty()) {
        out->Key("error");
        out->String(result.error);
    }
    out->Key("instruments");
    WriteInstruments(result.info, out);
    out->EndObject();
}

bool CProbeResultJson::FromJson(const json& in, SProbeResult* result, std::string* error)
{
    try {
        SProbeResult read;
        read.path = in.at("path").get<std::string>();
        std::string kind = in.at("kind").get<std::string>();
        if (!ParsePluginKind(kind, &read.kind)) {
            *error = "unknown kind \"" + kind + "\"";
            return false;
        }
        std::string status = in.at("status").get<std::string>();
        if (!ParseProbeStatus(status, &read.status)) {
            *error = "unknown status \"" + status + "\"";
            return false;
        }
        if (!in.at("exitCode").is_null()) {
            read.exitCode = in.at("exitCode").get<int>();
        }
        if (!in.at("signal").is_null()) {
            read.signal = in.at("signal").get<std::string>();
        }
        read.error = in.value("error", std::string());
        read.duration = std::chrono::milliseconds(in.at("durationMs").get<long long>());
        read.cached = in.at("cached").get<bool>();
        // Results kept before the limit was reported have none.
        std::string limit = in.contains("limit") && !in.at("limit").is_null() ? in.at("limit").get<std::string>() : "";
        if (!ParseProbeLimit(limit, &read.limit)) {
            *error = "unknown limit \"" + limit + "\"";
            return false;
        }
        read.info = ReadInstruments(in.at("instruments"));
        CInfoFile reader;
        if (!read.info.empty() && !reader.Check(read.info)) {
            *error = "instruments that no info file can hold: " + reader.Error();
            return false;
        }
        *result = std::move(read);
        return true;
    } catch (const json::exception& e) {
        *error = e.what();
        return false;
    }
}

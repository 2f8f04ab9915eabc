#include "scanner/CProbeResultJson.h"

using json = nlohmann::ordered_json;

namespace {

// Throws json::exception when `list` is not such a list.
SZOQiInfoList ReadInstruments(const json& list)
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
    return instruments;
}

}  // namespace

json CProbeResultJson::InstrumentsToJson(const SZOQiInfoList& instruments)
{
    json list = json::array();
    for (const auto& instrument : instruments) {
        json parameters = json::array();
        for (const auto& parameter : instrument.parameters) {
            parameters.push_back({{"id", parameter.id}, {"name", parameter.name}, {"unitPath", parameter.unitNames}});
        }
        list.push_back({{"name", instrument.name}, {"parameters", std::move(parameters)}});
    }
    return list;
}

bool CProbeResultJson::InstrumentsFromJson(const json& list, SZOQiInfoList* instruments, std::string* error)
{
    try {
        *instruments = ReadInstruments(list);
        return true;
    } catch (const json::exception& e) {
        *error = e.what();
        return false;
    }
}

json CProbeResultJson::ToJson(const SProbeResult& result)
{
    json out = {
        {"path", result.path},
        {"kind", PluginKindName(result.kind)},
        {"status", ProbeStatusName(result.status)},
        {"exitCode", result.exitCode ? json(*result.exitCode) : json(nullptr)},
        {"signal", result.signal.empty() ? json(nullptr) : json(result.signal)},
        {"durationMs", result.duration.count()},
        {"cached", result.cached},
        {"instruments", InstrumentsToJson(result.instruments)},
    };
    if (!result.error.empty()) {
        out["error"] = result.error;
    }
    return out;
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
        read.instruments = ReadInstruments(in.at("instruments"));
        *result = std::move(read);
        return true;
    } catch (const json::exception& e) {
        *error = e.what();
        return false;
    }
}

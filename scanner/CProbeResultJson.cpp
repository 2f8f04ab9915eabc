/*
 * Turns probe results into JSON and back. One set of templates drives either a text writer or a
 * value builder, so both outputs have the same keys in the same order; the ordered JSON type keeps
 * that order in the value. Reading goes the other way through the library's checked access, whose
 * exceptions the public methods turn into false and an error text. The instrument list has its own
 * pair of helpers, shared by the whole-result form and the list-only form. A key changed on the
 * writing side must change on the reading side too.
 */
#include "scanner/CProbeResultJson.h"

#include "scanner/CJsonValueBuilder.h"
#include "scanner/CJsonWriter.h"

using json = nlohmann::ordered_json;

namespace {

// The layout, once, for both outputs: text (CJsonWriter) and value
// (CJsonValueBuilder), which take the same calls.
template <class Out>
void WriteParameter(const SZOQiParameterInfo& parameter, Out* out)
{
    out->StartObject();
    out->Key("id");
    out->Int(parameter.id);
    out->Key("name");
    out->String(parameter.name);
    out->Key("unitPath");
    out->StartArray();
    for (const auto& unit : parameter.unitNames) {
        out->String(unit);
    }
    out->EndArray();
    out->EndObject();
}

// An empty list still gives "[]", and an instrument without parameters an empty "parameters"
// array, so the reader can demand both keys.
template <class Out>
void WriteInstruments(const SZOQiInfoList& instruments, Out* out)
{
    out->StartArray();
    for (const auto& instrument : instruments) {
        out->StartObject();
        out->Key("name");
        out->String(instrument.name);
        out->Key("parameters");
        out->StartArray();
        for (const auto& parameter : instrument.parameters) {
            WriteParameter(parameter, out);
        }
        out->EndArray();
        out->EndObject();
    }
    out->EndArray();
}

// Throws json::exception when a key is missing or a value has the wrong type, so callers must
// catch it. Order is kept at each level: instruments, parameters and unit names come back as they
// were written.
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

// Keys without a value are written as null, except "error", which is left out. FromJson relies on
// this: it demands "exitCode" and "signal" even when they are null, but accepts a missing "error".
template <class Out>
void WriteResult(const SProbeResult& result, Out* out)
{
    out->StartObject();
    out->Key("path");
    out->String(result.path);
    out->Key("kind");
    out->String(PluginKindName(result.kind));
    out->Key("status");
    out->String(ProbeStatusName(result.status));
    out->Key("exitCode");
    // Null means that there is no exit code, which differs from 0: a stored 0 is written as 0 and
    // read back as a present value.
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
    if (result.limit == ProbeLimit::None) {
        out->Null();
    } else {
        out->String(ProbeLimitName(result.limit));
    }
    if (!result.error.empty()) {
        out->Key("error");
        out->String(result.error);
    }
    out->Key("instruments");
    WriteInstruments(result.instruments, out);
    out->EndObject();
}

}  // namespace

void CProbeResultJson::Write(const SProbeResult& result, CJsonWriter* out)
{
    WriteResult(result, out);
}

json CProbeResultJson::ToJson(const SProbeResult& result)
{
    CJsonValueBuilder out;
    WriteResult(result, &out);
    return out.Take();
}

// Fields are read in turn and the first bad one ends the reading. A missing key or a wrong type
// arrives as an exception, while a name that the parse functions don't know is a valid string and
// needs its own check and message. Other exceptions, such as std::bad_alloc, pass through to the
// caller.
bool CProbeResultJson::FromJson(const json& in, SProbeResult* result, std::string* error)
{
    try {
        // Filled separately and moved out at the end, so a failure halfway doesn't leave the
        // caller with a mix of old and new fields.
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
        // The default covers only a missing key; an "error" that is present but not a string still
        // throws.
        read.error = in.value("error", std::string());
        // The number is whole milliseconds, so 12 becomes a duration of 12 ms.
        read.duration = std::chrono::milliseconds(in.at("durationMs").get<long long>());
        read.cached = in.at("cached").get<bool>();
        // Results kept before the limit was reported have none.
        std::string limit = in.contains("limit") && !in.at("limit").is_null() ? in.at("limit").get<std::string>() : "";
        if (!ParseProbeLimit(limit, &read.limit)) {
            *error = "unknown limit \"" + limit + "\"";
            return false;
        }
        read.instruments = ReadInstruments(in.at("instruments"));
        *result = std::move(read);
        return true;
    } catch (const json::exception& e) {
        *error = e.what();
        return false;
    }
}

// Uses the same helper as the full result, so the list has the same form as the value under
// "instruments" there.
json CProbeResultJson::InstrumentsToJson(const SZOQiInfoList& instruments)
{
    CJsonValueBuilder out;
    WriteInstruments(instruments, &out);
    return out.Take();
}

// The list is read completely before it is assigned, so the caller's instruments stay as they were
// when reading throws.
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

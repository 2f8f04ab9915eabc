// The JSON form of a probe result: one plug-in's entry in the scan's
// document, and the form its cache keeps, so that a result read back from
// the cache is reported exactly as it was.
//
//   {"path": "/x/Synth.bundle", "kind": "legacy", "status": "probed",
//    "exitCode": 0, "signal": null, "durationMs": 12, "cached": false,
//    "instruments": [{"name": "Synth", "parameters":
//        [{"id": 4201, "name": "Cutoff", "unitPath": ["Voice", "Filter"]}]}]}
//
// "error" (before "instruments") is present only when there is something to
// say. Stray bytes of a path that is not UTF-8 are written as U+FFFD.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "scanner/SProbeResult.h"

class CJsonWriter;

class CProbeResultJson {
public:
    // Writes `result` as one object to `out`. Any thread, each with its own
    // writer; throws std::bad_alloc when memory runs out.
    static void Write(const SProbeResult& result, CJsonWriter* out);

    // The same object as a JSON value, for the cache.
    static nlohmann::ordered_json ToJson(const SProbeResult& result);

    // Reads what Write wrote. False, with `error` set, when `json` is not
    // such an object; `result` is then unspecified.
    static bool FromJson(const nlohmann::ordered_json& json, SProbeResult* result, std::string* error);

    // The "instruments" list alone, for the cache database, which keeps the
    // other fields in columns of their own. Any thread. InstrumentsFromJson
    // answers false, with `error` set, when `list` is not such a list.
    static nlohmann::ordered_json InstrumentsToJson(const SZOQiInfoList& instruments);
    static bool InstrumentsFromJson(const nlohmann::ordered_json& list, SZOQiInfoList* instruments, std::string* error);
};

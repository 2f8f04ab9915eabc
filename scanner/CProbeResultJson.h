// The JSON form of a probe result, shared by the scan's output and its cache,
// so that a result read back from the cache is reported exactly as it was.
//
//   {"path": "/x/Synth.bundle", "kind": "legacy", "status": "probed",
//    "exitCode": 0, "signal": null, "durationMs": 12, "cached": false,
//    "instruments": [{"name": "Synth", "parameters":
//        [{"id": 4201, "name": "Cutoff", "unitPath": ["Voice", "Filter"]}]}]}
//
// "error" is present only when there is something to say.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "scanner/SProbeResult.h"

class CProbeResultJson {
public:
    static nlohmann::ordered_json ToJson(const SProbeResult& result);

    // Reads what ToJson wrote. False, with `error` set, when `json` is not
    // such a document; `result` is then unspecified.
    static bool FromJson(const nlohmann::ordered_json& json, SProbeResult* result, std::string* error);

    // The "instruments" list alone, for the cache database, which keeps the
    // other fields in columns of their own. Any thread. InstrumentsFromJson
    // answers false, with `error` set, when `list` is not such a list.
    static nlohmann::ordered_json InstrumentsToJson(const SZOQiInfoList& instruments);
    static bool InstrumentsFromJson(const nlohmann::ordered_json& list, SZOQiInfoList* instruments, std::string* error);
};

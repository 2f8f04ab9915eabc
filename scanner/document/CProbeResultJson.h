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
// Threads: [any thread], each caller with its own writer.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "scanner/document/SProbeResult.h"

class CJsonWriter;

class CProbeResultJson {
public:
    // Writes `result` as one object to `out`, its instruments streamed from
    // its info text. Any thread, each with its own writer. Throws
    // std::bad_alloc when memory runs out, std::runtime_error when the info
    // text is not an info file (it is checked when a result is made); what
    // `out` holds then is of no use.
    static void Write(const SProbeResult& result, CJsonWriter* out);

    // Reads what Write wrote, its instruments turned back into the info text
    // the probe would have written for them. False, with `error` set, when
    // `json` is not such an object, or its instruments are none an info file
    // can hold; `result` is then unspecified.
    static bool FromJson(const nlohmann::ordered_json& json, SProbeResult* result, std::string* error);
};

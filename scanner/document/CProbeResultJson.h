// The JSON form of a probe result: one plug-in's entry in the scan's
// document (its layout in ScanDocumentKeys.h), which is also what the old
// JSON cache kept for it, so that a result taken over from there is reported
// exactly as it was.
//
//   {"path": "/x/Synth.bundle", "kind": "legacy", "status": "probed",
//    "exitCode": 0, "signal": null, "durationMs": 12, "cached": false,
//    "limit": null, "instruments": [{"name": "Synth", "parameters":
//        [{"id": 4201, "name": "Cutoff", "unitPath": ["Voice", "Filter"]}]}],
//    "description": {"category": 2, "name": "Synth", ...}}
//
// "error" and "output" (before "instruments") are present only when there
// is something to say; the description, or a component module's classes,
// last (CDescriptionJson). Stray bytes of a path, or of the output, that are
// not UTF-8 are written as U+FFFD; a path that had any also gets
// "pathBytes", its bytes in hexadecimal, so that two such paths stay apart.
// Threads: [any thread], each caller with its own writer.
#pragma once

#include <string>
#include <string_view>

#include "scanner/document/SProbeResult.h"

class CJsonWriter;

class CProbeResultJson {
public:
    // Writes `result` as one object to `out`, its instruments streamed from
    // its info text and its classes from its description. Any thread, each
    // with its own writer. Throws std::bad_alloc when memory runs out,
    // std::runtime_error when the info text is not an info file or the
    // description none (both are checked when a result is made); what `out`
    // holds then is of no use.
    static void Write(const SProbeResult& result, CJsonWriter* out);

    // Writes the members "path" and, where `path` is not UTF-8, "pathBytes"
    // into the object `out` stands in. Any thread.
    static void WritePath(const std::string& path, CJsonWriter* out);

    // Reads the JSON text `entry` of one object as Write writes it, its
    // instruments turned back into the info text the probe would have
    // written for them; "limit" may be missing (results kept before it was
    // reported have none), and a description is never there (the old
    // cache kept none). Any thread. False, with `error` set, when `entry`
    // is not such an object, or its instruments are none an info file can
    // hold; `result` is then unspecified.
    static bool Read(std::string_view entry, SProbeResult* result, std::string* error);
};

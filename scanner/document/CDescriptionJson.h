// A plug-in's description as its entry in the scan document holds it
// (ScanDocumentKeys.h): a component module's classes, in the order the
// factory lists them, or a legacy plug-in's description, each with its
// parameters streamed from the probe's description text (SProbeResult), so
// that no record is built for them.
//
//   "classes": [{"index": 0, "id": "5A4F...", "category": "Audio Module Class",
//                "subCategories": "Instrument|Synth", "name": "Synth",
//                "instrument": true, "parameters": [{"id": 4201, "name":
//                "Cutoff", "unitPath": ["Voice"]}], "failure": null}, ...]
//   "description": {"category": 1, "name": "Echo", "instrument": false,
//                   "parameters": [...], "failure": null}
//
// "parameters" is null where the probe did not read them (a class of
// another category, one it did not get to, one that failed); "failure"
// says why it could not read them, or is null. A legacy plug-in read as an
// instrument is one whose parameters the probe read before its result.
// Threads: [any thread], each caller with its own writer.
#pragma once

#include <string>

#include "scanner/find/EPluginKind.h"

class CJsonWriter;

class CDescriptionJson {
public:
    // Writes the member ("classes" for a component module, "description"
    // for a legacy plug-in) that `description`, the text SProbeResult
    // keeps, makes for a plug-in of `kind`: an empty list, or null, where it
    // describes nothing. Throws std::bad_alloc when memory runs out,
    // std::runtime_error when the text is not a description (it is checked
    // when a result is made); what `out` holds then is of no use.
    static void Write(EPluginKind kind, const std::string& description, CJsonWriter* out);
};

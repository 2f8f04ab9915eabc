// One parameter as the scan document writes it, in an instrument's list and
// in a class's (ScanDocumentKeys.h):
//   {"id": 4201, "name": "Cutoff", "unitPath": ["Voice", "Filter"]}
// `unitPath` is any range of texts, outermost unit first.
// Threads: [any thread], each caller with its own writer.
#pragma once

#include <cstdint>
#include <string_view>

#include "scanner/document/CJsonWriter.h"
#include "scanner/document/ScanDocumentKeys.h"

template <typename TUnitPath>
void WriteParameterJson(CJsonWriter* out, int64_t id, std::string_view name, const TUnitPath& unitPath)
{
    namespace key = ScanKey::Parameter;
    out->StartObject();
    out->Key(key::kId);
    out->Int(id);
    out->Key(key::kName);
    out->String(name);
    out->Key(key::kUnitPath);
    out->StartArray();
    for (const auto& unit : unitPath) {
        out->String(unit);
    }
    out->EndArray();
    out->EndObject();
}

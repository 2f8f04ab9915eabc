/*
 * Turns a probe's description text into one member of the plug-in's entry. Write first has
 * CDescriptionReader::Outline go over the whole text, which gives the classes or the legacy
 * description and, for each parameter list, the byte offset of its line. The writers follow that
 * outline, and WriteParameters goes back to the text at each offset and streams the list to the
 * JSON writer. Both passes need the same unchanged string, since the offsets count from its start.
 */
#include "scanner/document/CDescriptionJson.h"

#include <stdexcept>

#include "scanner/document/CDescriptionReader.h"
#include "scanner/document/CJsonWriter.h"
#include "scanner/document/ParameterJson.h"
#include "scanner/document/ScanDocumentKeys.h"

namespace {

// The text was checked when the result was made, so a refusal here is a
// fault of the scanner: what was written of it cannot stand.
[[noreturn]] void Refuse(const std::string& why)
{
    throw std::runtime_error("the kept description is not one: " + why);
}

void WriteParameters(const std::string& text, const SPluginDescription::SParameters& read, CJsonWriter* out)
{
    // No line means that no list was read, which is written as null; a list that was read and is
    // empty comes out as [].
    if (!read.line) {
        out->Null();
        return;
    }
    out->StartArray();
    std::string error;
    // Parameters go to the writer while the line is still being parsed, so a fault found late
    // leaves a partial array behind. That cannot be taken back, hence the exception.
    const bool listed = CDescriptionReader::ReadParameters(
        text, *read.line,
        [out](long long id, std::string_view name, const std::vector<std::string>& unitPath) {
            WriteParameterJson(out, id, name, unitPath);
        },
        &error);
    if (!listed) {
        Refuse(error);
    }
    out->EndArray();
}

void WriteFailure(const SPluginDescription::SParameters& read, CJsonWriter* out)
{
    if (!read.failure) {
        out->Null();
        return;
    }
    out->StartObject();
    out->Key(ScanKey::Failure::kStep);
    out->String(read.failure->step);
    out->Key(ScanKey::Failure::kError);
    out->String(read.failure->error);
    out->EndObject();
}

void WriteClasses(const std::string& text, const SPluginDescription& outline, CJsonWriter* out)
{
    namespace key = ScanKey::Class;
    out->StartArray();
    for (const SPluginDescription::SClass& described : outline.classes) {
        out->StartObject();
        out->Key(key::kIndex);
        out->Int(described.index);
        out->Key(key::kId);
        out->String(described.id);
        out->Key(key::kCategory);
        out->String(described.category);
        out->Key(key::kSubCategories);
        out->String(described.subCategories);
        out->Key(key::kName);
        out->String(described.name);
        out->Key(key::kInstrument);
        out->Bool(described.instrument);
        out->Key(key::kParameters);
        WriteParameters(text, described.parameters, out);
        out->Key(key::kFailure);
        WriteFailure(described.parameters, out);
        out->EndObject();
    }
    out->EndArray();
}

void WriteLegacy(const std::string& text, const SPluginDescription& outline, CJsonWriter* out)
{
    if (!outline.legacy) {
        out->Null();
        return;
    }
    namespace key = ScanKey::Class;
    const SPluginDescription::SLegacy& described = *outline.legacy;
    out->StartObject();
    out->Key(key::kCategory);
    out->Int(described.category);
    out->Key(key::kName);
    out->String(described.name);
    out->Key(key::kInstrument);
    // The legacy line has no such member of its own; the reader sets this flag when a "reading"
    // line comes before the first "result" line.
    out->Bool(described.parameters.begunBeforeResult);
    out->Key(key::kParameters);
    WriteParameters(text, described.parameters, out);
    out->Key(key::kFailure);
    WriteFailure(described.parameters, out);
    out->EndObject();
}

}  // namespace

void CDescriptionJson::Write(EPluginKind kind, const std::string& description, CJsonWriter* out)
{
    SPluginDescription outline;
    std::string error;
    // Outline answers how many bytes it took. If 120 bytes have their last line feed at offset 99,
    // it answers 100 with no error, and the missing line feed is reported. An empty text gives 0
    // of 0 and passes.
    if (CDescriptionReader::Outline(description, &outline, &error) != description.size()) {
        Refuse(error.empty() ? "a line without its line feed" : error);
    }
    // The caller's `kind` picks the member, not the kind in the text's header: a legacy text
    // passed as a component gives an empty "classes".
    if (kind == EPluginKind::Component) {
        out->Key(ScanKey::Entry::kClasses);
        WriteClasses(description, outline, out);
    } else {
        out->Key(ScanKey::Entry::kDescription);
        WriteLegacy(description, outline, out);
    }
}

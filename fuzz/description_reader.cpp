// The probe's description of any bytes, read as the scanner reads it. The
// reader never crashes, however deep a line nests; it answers a prefix of
// whole lines, read again to the same outline with no error; past that
// prefix a complete line is left only when the error says which; and every
// list of parameters the outline points at reads, as the reader promises.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "scanner/document/CDescriptionReader.h"

namespace {

void ParametersRead(std::string_view text, const SPluginDescription::SParameters& parameters)
{
    if (!parameters.line) {
        return;
    }
    std::string error;
    size_t count = 0;
    const auto counted = [&count](long long, std::string_view, const std::vector<std::string>&) { ++count; };
    ZOQ_FUZZ_CHECK(CDescriptionReader::ReadParameters(text, *parameters.line, counted, &error));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SPluginDescription outline;
    std::string error;
    const size_t read = CDescriptionReader::Outline(text, &outline, &error);
    ZOQ_FUZZ_CHECK(read <= text.size());
    ZOQ_FUZZ_CHECK(read == 0 || text[read - 1] == '\n');
    const bool lineLeft = text.substr(read).find('\n') != std::string_view::npos;
    ZOQ_FUZZ_CHECK(lineLeft == !error.empty());

    const std::string_view prefix = text.substr(0, read);
    SPluginDescription again;
    std::string none;
    ZOQ_FUZZ_CHECK(CDescriptionReader::Outline(prefix, &again, &none) == read && none.empty());
    ZOQ_FUZZ_CHECK(again.classes.size() == outline.classes.size() && again.result == outline.result &&
                   again.ended == outline.ended && again.lastBegun == outline.lastBegun);

    for (const SPluginDescription::SClass& described : outline.classes) {
        ParametersRead(text, described.parameters);
    }
    if (outline.legacy) {
        ParametersRead(text, outline.legacy->parameters);
    }
    return 0;
}

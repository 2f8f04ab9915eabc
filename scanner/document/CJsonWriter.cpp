#include "scanner/document/CJsonWriter.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

constexpr unsigned kIndent = 2;

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

CJsonWriter::CJsonWriter(unsigned depth, Sink sink) : sink(std::move(sink))
{
    writer.SetIndent(' ', kIndent);
    // Open arrays that are never closed: what follows is indented as deep
    // as the document that takes it. Their brackets, and the line break
    // before the first value, are cut off by Take.
    for (unsigned level = 0; level < depth; ++level) {
        writer.StartArray();
    }
    scaffold = depth > 0 ? text.size() + 1 + size_t{kIndent} * depth : 0;
}

void CJsonWriter::Key(std::string_view name)
{
    writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
}

void CJsonWriter::String(std::string_view value)
{
    if (IsAscii(value)) {
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        return;
    }
    // The writer copies bytes as they are; the replacement of what is not
    // UTF-8 is left to the library that has always done it for the scan.
    std::string quoted =
        nlohmann::json(std::string(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    writer.RawValue(quoted.data(), quoted.size(), rapidjson::kStringType);
}

void CJsonWriter::RawObject(std::string_view object)
{
    writer.RawValue(object.data(), object.size(), rapidjson::kObjectType);
}

std::string CJsonWriter::Take()
{
    std::string taken = std::move(text);
    text.clear();
    taken.erase(0, std::min(scaffold, taken.size()));
    scaffold = 0;
    return taken;
}

void CJsonWriter::HandOverWhenFull()
{
    if (!sink || text.size() < kPieceBytes) {
        return;
    }
    // Handed over in place, so the buffer keeps its size for the next piece.
    std::string_view piece(text);
    piece.remove_prefix(std::min(scaffold, piece.size()));
    scaffold = 0;
    sink(piece);
    text.clear();
}

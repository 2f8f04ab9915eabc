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

CJsonWriter::CJsonWriter(unsigned depth, Sink sink, ELayout layout)
    : sink(std::move(sink)), oneLine(layout == ELayout::OneLine)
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

bool CJsonWriter::IsUtf8(std::string_view text)
{
    if (IsAscii(text)) {
        return true;
    }
    try {
        (void)nlohmann::json(std::string(text)).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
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
    Flatten(&taken);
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
    if (oneLine) {
        text.erase(0, text.size() - piece.size());
        Flatten(&text);
        piece = text;
    }
    sink(piece);
    text.clear();
}

// The indented layout breaks lines only between values (a line break inside
// a string is written as an escape), and indents with spaces after each
// break: leaving both out leaves the same text on one line.
void CJsonWriter::Flatten(std::string* piece)
{
    if (!oneLine) {
        return;
    }
    size_t kept = 0;
    for (char c : *piece) {
        if (c == '\n') {
            inIndent = true;
        } else if (!(inIndent && c == ' ')) {
            inIndent = false;
            (*piece)[kept++] = c;
        }
    }
    piece->resize(kept);
}

#include "driver/CInfoFileText.h"

#include <algorithm>
#include <charconv>

#include "driver/CInfoFile.h"

namespace {

// A number line in `digits`: the number as "%d" writes it and its line feed.
std::string_view NumberText(long long number, char (&digits)[24])
{
    const auto converted = std::to_chars(digits, digits + sizeof digits - 1, number);
    *converted.ptr = '\n';
    return {digits, static_cast<std::size_t>(converted.ptr + 1 - digits)};
}

}  // namespace

void CInfoFileText::BeginInstrument(std::string_view name)
{
    SInstrument& instrument = instruments.emplace_back();
    AppendNameLine(&instrument.nameLine, name);
    instrument.begin = size;
}

void CInfoFileText::BeginParameter(int32_t id)
{
    ++instruments.back().parameters;
    NumberLine(id);
}

void CInfoFileText::NumberLine(long long number)
{
    char digits[24];
    Append(NumberText(number, digits));
}

void CInfoFileText::NameLine(std::string_view name)
{
    AppendCleaned(name);
    Append("\n");
}

void CInfoFileText::AppendNumberLine(std::string* text, long long number)
{
    char digits[24];
    *text += NumberText(number, digits);
}

void CInfoFileText::AppendNameLine(std::string* text, std::string_view name)
{
    const std::size_t start = text->size();
    *text += name;
    std::transform(text->begin() + static_cast<std::ptrdiff_t>(start), text->end(),
                   text->begin() + static_cast<std::ptrdiff_t>(start), CInfoFile::CleanLetter);
    *text += '\n';
}

// Free room at the end of the last block, a new block when it is full.
char* CInfoFileText::Room(std::size_t* room)
{
    const std::size_t used = size % kBlockSize;
    if (used == 0 && size / kBlockSize == blocks.size()) {
        blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
    }
    *room = kBlockSize - used;
    return blocks.back().get() + used;
}

void CInfoFileText::Append(std::string_view text)
{
    while (!text.empty()) {
        std::size_t room = 0;
        char* to = Room(&room);
        const std::size_t n = std::min(room, text.size());
        std::copy_n(text.data(), n, to);
        size += n;
        text.remove_prefix(n);
    }
}

void CInfoFileText::AppendCleaned(std::string_view name)
{
    while (!name.empty()) {
        std::size_t room = 0;
        char* to = Room(&room);
        const std::size_t n = std::min(room, name.size());
        std::transform(name.data(), name.data() + n, to, CInfoFile::CleanLetter);
        size += n;
        name.remove_prefix(n);
    }
}

// Hands `piece` the text in file order, a piece at a time, while it answers
// true.
template <typename Piece>
bool CInfoFileText::EachPiece(Piece piece) const
{
    char digits[24];
    if (!piece(NumberText(static_cast<long long>(instruments.size()), digits))) {
        return false;
    }
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        const SInstrument& instrument = instruments[i];
        if (!piece(std::string_view(instrument.nameLine)) ||
            !piece(NumberText(static_cast<long long>(instrument.parameters), digits))) {
            return false;
        }
        const std::size_t end = i + 1 < instruments.size() ? instruments[i + 1].begin : size;
        for (std::size_t at = instrument.begin; at < end;) {
            const std::size_t offset = at % kBlockSize;
            const std::size_t n = std::min(kBlockSize - offset, end - at);
            if (!piece(std::string_view(blocks[at / kBlockSize].get() + offset, n))) {
                return false;
            }
            at += n;
        }
    }
    return true;
}

bool CInfoFileText::WriteTo(std::FILE* file) const
{
    if (Empty()) {
        return true;
    }
    return EachPiece(
        [file](std::string_view piece) { return std::fwrite(piece.data(), 1, piece.size(), file) == piece.size(); });
}

std::string CInfoFileText::Text() const
{
    std::string text;
    if (!Empty()) {
        EachPiece([&text](std::string_view piece) {
            text += piece;
            return true;
        });
    }
    return text;
}

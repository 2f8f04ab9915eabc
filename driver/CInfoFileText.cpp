/*
 * Keeps the text in two stores that are joined only on output: the instruments' name lines in
 * `instruments`, all later lines run together in `blocks`, with `begin` marking where each
 * instrument's share starts. EachPiece walks both and forms the counts on the way, when they are
 * final; WriteTo and Text only consume its pieces. An instrument must be begun before any line is
 * added, since bytes ahead of the first `begin` are never handed out.
 */
#include "driver/CInfoFileText.h"

#include "platform/COutputFile.h"

void CInfoFileText::BeginInstrument(std::string_view name)
{
    SInstrument& instrument = instruments.emplace_back();
    AppendNameLine(&instrument.nameLine, name);
    // The previous instrument's lines end here too; without parameters its range is empty and
    // yields no piece.
    instrument.begin = Size();
}

void CInfoFileText::NameLine(std::string_view name)
{
    AppendCleaned(name);
    Lines("\n");
}

void CInfoFileText::AppendNumberLine(std::string* text, long long number)
{
    char line[kLineRoom];
    text->append(line, PutNumberLine(line, number));
}

void CInfoFileText::AppendNameLine(std::string* text, std::string_view name)
{
    // Only the new part is cleaned: the line feeds already in `text`, and the one added last,
    // would become spaces.
    const std::size_t start = text->size();
    *text += name;
    std::transform(text->begin() + static_cast<std::ptrdiff_t>(start), text->end(),
                   text->begin() + static_cast<std::ptrdiff_t>(start), CInfoFile::CleanLetter);
    *text += '\n';
}

void CInfoFileText::AppendNameLine(std::string* text, std::u16string_view name)
{
    char line[kLineRoom];
    text->append(line, PutNameLine(line, name));
}

// Called only when the last block is full, as Size() counts every byte before the cursor as text.
// With 4096 bytes filled and a second block added, that is 69632 - 65536 = 4096.
void CInfoFileText::NewBlock()
{
    const std::size_t size = BlockSize(blocks.size());
    blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
    capacity += size;
    cursor = blocks.back().get();
    end = cursor + size;
}

// Text that goes past the last block's end continues in a new one.
void CInfoFileText::AppendAcross(std::string_view text)
{
    // Ten bytes with four free are split four and six. Before the first block both pointers are
    // null, hence equal, so one is made.
    while (!text.empty()) {
        if (cursor == end) {
            NewBlock();
        }
        const std::size_t n = std::min(static_cast<std::size_t>(end - cursor), text.size());
        std::memcpy(cursor, text.data(), n);
        cursor += n;
        text.remove_prefix(n);
    }
}

void CInfoFileText::AppendCleaned(std::string_view name)
{
    while (!name.empty()) {
        if (cursor == end) {
            NewBlock();
        }
        const std::size_t n = std::min(static_cast<std::size_t>(end - cursor), name.size());
        cursor = std::transform(name.data(), name.data() + n, cursor, CInfoFile::CleanLetter);
        name.remove_prefix(n);
    }
}

// Hands `piece` the text in file order, a piece at a time, while it answers
// true.
template <typename Piece>
bool CInfoFileText::EachPiece(Piece piece) const
{
    // One buffer serves all numbers, so `piece` must use up a view before it returns.
    char line[kLineRoom];
    const auto number = [&line](std::size_t value) {
        return std::string_view(line,
                                static_cast<std::size_t>(PutNumberLine(line, static_cast<long long>(value)) - line));
    };
    if (!piece(number(instruments.size()))) {
        return false;
    }
    const std::size_t size = Size();
    std::size_t block = 0;       // the block that holds `at`
    std::size_t blockStart = 0;  // where it starts in the text
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        const SInstrument& instrument = instruments[i];
        if (!piece(std::string_view(instrument.nameLine)) || !piece(number(instrument.parameters))) {
            return false;
        }
        const std::size_t stop = i + 1 < instruments.size() ? instruments[i + 1].begin : size;
        for (std::size_t at = instrument.begin; at < stop;) {
            // Offsets only grow, so the block found carries over to the next instrument. For `at`
            // 5000 the first block is passed, `blockStart` becomes 4096 and the offset 904.
            while (at >= blockStart + BlockSize(block)) {
                blockStart += BlockSize(block++);
            }
            const std::size_t offset = at - blockStart;
            const std::size_t n = std::min(BlockSize(block) - offset, stop - at);
            if (!piece(std::string_view(blocks[block].get() + offset, n))) {
                return false;
            }
            at += n;
        }
    }
    return true;
}

bool CInfoFileText::WriteTo(COutputFile& file) const
{
    // Without this an empty list would give a count line of 0, which the format does not allow.
    if (Empty()) {
        return true;
    }
    return EachPiece([&file](std::string_view piece) { return file.Append(piece); });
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

// The text of one info file (format: CInfoFile.h), built line by line in its
// final form into fixed-size blocks and written whole once it is complete:
// the instrument count leads the file and each instrument's parameter count
// leads its parameters, so neither can be written before the lines after it.
// Names are cleaned while they are copied in (CInfoFile::CleanLetter), and
// UTF-16 names converted at the same time, so no line is formed twice and
// nothing is held per parameter but its text.
//
// Filled by the info file's writers (CInfoFile for records, CInfoFileSink for
// the component reader) and written by CInfoFile::Write, on one thread. Owns
// its blocks; throws std::bad_alloc when memory runs out.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/CInfoFile.h"

class COutputFile;

class CInfoFileText {
public:
    // The first block is a page, the others kBlockSize. A small file's text
    // then fits in the heap the process already has, where a first block of
    // kBlockSize would grow the heap, and its release shrink it again: two
    // of the hundred or so system calls of a small probe. A large file's
    // blocks are written as they are, without a copy
    // (COutputFile::kBufferBytes).
    static constexpr std::size_t kFirstBlockSize = std::size_t{4} * 1024;
    static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
    static constexpr std::size_t BlockSize(std::size_t n) { return n == 0 ? kFirstBlockSize : kBlockSize; }
    // The most units of a UTF-16 name that are read: the 128 of a
    // controller's title or unit name field.
    static constexpr std::size_t kNameUnits = 128;

    CInfoFileText() = default;
    CInfoFileText(const CInfoFileText&) = delete;
    CInfoFileText& operator=(const CInfoFileText&) = delete;

    // Starts an instrument: its name line (cleaned); its parameter count is
    // written before the lines that follow.
    void BeginInstrument(std::string_view name);
    // Starts a parameter of the instrument begun last: its identifier line.
    // Its name line and its unit lines follow.
    void BeginParameter(int32_t id);
    // A count or identifier line, as "%d" writes the number.
    void NumberLine(long long number);
    // A name line, cleaned as it is copied.
    void NameLine(std::string_view name);
    // A name line from UTF-16 text, as the info file has always held such
    // names: each unit's low byte (UString::toAscii), up to the first zero
    // byte and at most kNameUnits units, then cleaned.
    void NameLine(std::u16string_view name);
    // Lines already in their final form, each ended by its line feed, such
    // as a unit path that a caller keeps made up (AppendNumberLine,
    // AppendNameLine) to copy in for many parameters.
    void Lines(std::string_view lines);

    // The same line forms, added to a string.
    static void AppendNumberLine(std::string* text, long long number);
    static void AppendNameLine(std::string* text, std::string_view name);
    static void AppendNameLine(std::string* text, std::u16string_view name);

    // True while no instrument has begun: there is nothing to write.
    bool Empty() const { return instruments.empty(); }

    // Appends the whole text to `file`; false when any write failed.
    bool WriteTo(COutputFile& file) const;
    // The whole text.
    std::string Text() const;

private:
    struct SInstrument {
        std::string nameLine;        // name, cleaned, with its line feed
        std::size_t parameters = 0;  // BeginParameter calls
        std::size_t begin = 0;       // where its parameter lines start in the blocks
    };

    // Room for the longest line these forms make in one go: a number or a
    // UTF-16 name, and the line feed.
    static constexpr std::size_t kLineRoom = kNameUnits + 1;

    // The line forms, made at `to`, which has kLineRoom bytes; each answers
    // the end of the line.
    static char* PutNumberLine(char* to, long long number);
    static char* PutNameLine(char* to, std::u16string_view name);

    std::size_t Size() const { return capacity - static_cast<std::size_t>(end - cursor); }
    // At least kLineRoom bytes free at the cursor, or a line is made aside.
    bool HasLineRoom() const { return static_cast<std::size_t>(end - cursor) >= kLineRoom; }
    void AppendAcross(std::string_view text);
    void AppendCleaned(std::string_view name);
    void NewBlock();
    template <typename Piece>
    bool EachPiece(Piece piece) const;

    std::vector<std::unique_ptr<char[]>> blocks;  // block n has BlockSize(n) bytes
    std::size_t capacity = 0;                     // the bytes of all blocks
    char* cursor = nullptr;                       // the free room of the last block
    char* end = nullptr;
    std::vector<SInstrument> instruments;
};

// The lines a parameter is made of are formed here, in the header, so that
// they are made in place without a call each.

inline char* CInfoFileText::PutNumberLine(char* to, long long number)
{
    char* last = std::to_chars(to, to + kLineRoom - 1, number).ptr;
    *last = '\n';
    return last + 1;
}

inline char* CInfoFileText::PutNameLine(char* to, std::u16string_view name)
{
    const std::size_t units = std::min(name.size(), kNameUnits);
    for (std::size_t i = 0; i < units; ++i) {
        const auto low = static_cast<char>(name[i] & 0xFF);
        if (low == '\0') {
            break;
        }
        *to++ = CInfoFile::CleanLetter(low);
    }
    *to = '\n';
    return to + 1;
}

inline void CInfoFileText::BeginParameter(int32_t id)
{
    ++instruments.back().parameters;
    NumberLine(id);
}

inline void CInfoFileText::NumberLine(long long number)
{
    if (HasLineRoom()) {
        cursor = PutNumberLine(cursor, number);
        return;
    }
    char line[kLineRoom];
    AppendAcross(std::string_view(line, static_cast<std::size_t>(PutNumberLine(line, number) - line)));
}

inline void CInfoFileText::NameLine(std::u16string_view name)
{
    if (HasLineRoom()) {
        cursor = PutNameLine(cursor, name);
        return;
    }
    char line[kLineRoom];
    AppendAcross(std::string_view(line, static_cast<std::size_t>(PutNameLine(line, name) - line)));
}

inline void CInfoFileText::Lines(std::string_view lines)
{
    if (lines.size() <= static_cast<std::size_t>(end - cursor)) {
        std::memcpy(cursor, lines.data(), lines.size());
        cursor += lines.size();
        return;
    }
    AppendAcross(lines);
}

// The text of one info file (format: CInfoFile.h), built line by line in its
// final form into fixed-size blocks and written whole once it is complete:
// the instrument count leads the file and each instrument's parameter count
// leads its parameters, so neither can be written before the lines after it.
// Names are cleaned while they are copied in (CInfoFile::ReplaceUnusableLetters),
// so no line is formed twice and nothing is held per parameter but its text.
//
// Filled by the info file's writers (CInfoFile for records, CInfoFileSink for
// the component reader) and written by CInfoFile::Write, on one thread. Owns
// its blocks; throws std::bad_alloc when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CInfoFileText {
public:
    static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

    // Starts an instrument: its name line; its parameter count is written
    // before the lines that follow.
    void BeginInstrument(std::string_view name);
    // Starts a parameter of the instrument begun last: its identifier line.
    // Its name line and its unit lines follow.
    void BeginParameter(int32_t id);
    // A count or identifier line, as "%d" writes the number.
    void NumberLine(long long number);
    // A name line, cleaned as it is copied.
    void NameLine(std::string_view name);
    // Lines already in their final form, each ended by its line feed, such
    // as a unit path that a caller keeps made up (AppendNumberLine,
    // AppendNameLine) to copy in for many parameters.
    void Lines(std::string_view lines) { Append(lines); }

    // The same line forms, added to a string.
    static void AppendNumberLine(std::string* text, long long number);
    static void AppendNameLine(std::string* text, std::string_view name);

    // True while no instrument has begun: there is nothing to write.
    bool Empty() const { return instruments.empty(); }

    // Writes the whole text to `file`; false when any write failed.
    bool WriteTo(std::FILE* file) const;
    // The whole text.
    std::string Text() const;

private:
    struct SInstrument {
        std::string nameLine;        // name, cleaned, with its line feed
        std::size_t parameters = 0;  // BeginParameter calls
        std::size_t begin = 0;       // where its parameter lines start in the blocks
    };

    void Append(std::string_view text);
    void AppendCleaned(std::string_view name);
    char* Room(std::size_t* room);
    template <typename Piece>
    bool EachPiece(Piece piece) const;

    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t size = 0;  // bytes held in the blocks
    std::vector<SInstrument> instruments;
};

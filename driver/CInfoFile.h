// The info file, both ways: the probe writes its records with Write (Format
// gives the same text in memory), the scanner and the tests read a file back
// with Parse, Check or ReadFile. The format is plain text, one item a line,
// each line ended by a line feed:
//
//   instrument count (1 or more)
//   per instrument: name, parameter count
//   per parameter:  id, name, unit count, one unit name a line
//
// Numbers are written in decimal as "%d" writes them; names hold printable
// ASCII only (0x20 to 0x7E), which the writer ensures by cleaning them. The
// reader accepts exactly what the writer can write and refuses everything
// else with a message that names the line at fault, so a truncated or
// foreign file is never taken for a result.
#pragma once

#include <string>
#include <string_view>

#include "driver/IInfoFileVisitor.h"
#include "driver/SZOQiInfo.h"

class CInfoFileText;

class CInfoFile {
public:
    // Called by the probe, on its one thread. Writes `instruments` to the
    // file at `path`, replacing what was there, and cleans every name in
    // place first (ReplaceUnusableLetters). Answers true when the file was
    // written completely, or when the list is empty and nothing was to be
    // written (no file is created or touched then). Answers false when `path`
    // is empty, or the file could not be opened or completely written. The
    // file appears whole or not at all, as COutputFile writes it: an existing
    // file stays as it was until the new one is complete.
    static bool Write(const std::string& path, SZOQiInfoList* instruments);

    // Writes `text` to the file at `path` as the other Write writes records:
    // nothing is touched when it is empty, the file appears whole or not at
    // all, false when it could not be written.
    static bool Write(const std::string& path, const CInfoFileText& text);

    // The text Write writes for `instruments`, byte for byte, cleaning every
    // name in place first as Write does: for the scanner, which reports a
    // record it knows without a probe as the probe would have written it.
    // Empty for an empty or null list, of which Write writes nothing. Any
    // thread; throws std::bad_alloc when memory runs out.
    static std::string Format(SZOQiInfoList* instruments);

    // Replaces every control byte, 0x7F and every byte of 0x80 or above by a
    // space, so a name can neither break the line structure nor carry text
    // in an encoding the reader of the file does not expect. Null is ignored.
    static void ReplaceUnusableLetters(std::string* text);
    // Whether a name in the file may hold `byte`: 0x20 to 0x7E.
    static bool IsUsableLetter(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }
    // The byte ReplaceUnusableLetters leaves in place of `letter`.
    static char CleanLetter(char letter) { return IsUsableLetter(static_cast<unsigned char>(letter)) ? letter : ' '; }

    // The reading side. A reader object is used by one thread at a time; it
    // keeps only the message of its last failure.

    // Parses the whole content of an info file and calls `visitor` for each
    // instrument and parameter in file order. The names handed over are views
    // into `text`; the list of unit names lives only for its call. Events
    // arrive while the text is read, so on a failure the ones already
    // delivered belong to a refused file and the visitor must drop them.
    // Answers false, with Error() telling why, when the text is not an info
    // file.
    bool Parse(std::string_view text, IInfoFileVisitor& visitor);

    // Parses as above into records. On success `instruments` holds the
    // records in file order; on failure it is left empty. A null
    // `instruments` answers false.
    bool Parse(std::string_view text, SZOQiInfoList* instruments);

    // Whether `text` is an info file, as Parse would answer.
    bool Check(std::string_view text);

    // Why the last Parse or Check failed; empty after a success.
    const std::string& Error() const { return error; }

private:
    bool Fail(const std::string& message);

    std::string error;
};

// The files a probe hands its results back in (its info file and its
// description), and their reading: each an unnamed file the scanner makes
// for one probe and hands to it alone as a descriptor (CProbeLauncher), so
// that no path leads to it and no other probe can write it. What is read is
// bounded: nothing but a regular file of at most the limit is taken, so a
// plug-in cannot exhaust the scanner.
// Threads: [probe threads] Create, Read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CInfoFileRead {
public:
    enum class EOutcome {
        Read,     // the file was read whole into `text`
        Missing,  // the probe wrote nothing there: it never opened the file for writing
        Refused   // something that is not a readable regular file within the limit; `error` says what
    };

    // Makes a new unnamed file, in memory, for one probe to write `name` to,
    // and answers its descriptor, above 9 and closed on exec (the launcher
    // places it in the probe); -1 with `error` when it cannot be made. It
    // reads as Missing until a writer opens it (truncating it, so an empty
    // file that was opened tells apart from one never written) or writes it.
    static int Create(std::string_view name, std::string* error);

    // Reads the file `fd` (one that Create made) from its start into `text`,
    // when it is a regular file of at most `limitBytes`. Called by the probe
    // threads once the probe and everything it started have ended, so the
    // file no longer changes (one that does is refused). Throws
    // std::bad_alloc when the text does not fit in memory. `name` names the
    // file in `error` (the probe's description is read the same way).
    static EOutcome Read(int fd, std::uintmax_t limitBytes, std::string* text, std::string* error,
                         std::string_view name = "info file");
};

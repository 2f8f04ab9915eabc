// Reads the info file a probe left, taking nothing but a regular file of a
// bounded size: the probe's plug-in may have put anything at that path (a
// FIFO that would block the reader, a link to a device without end, a
// folder), and none of it may hold up or exhaust the scanner.
// Threads: [probe threads] Read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class CInfoFileRead {
public:
    enum class EOutcome {
        Read,     // the file was read whole into `text`
        Missing,  // nothing at the path
        Refused   // something that is not a readable regular file within the limit; `error` says what
    };

    // Reads `file`, opened without following a link and without blocking,
    // into `text`, when it is a regular file of at most `limitBytes`. Called
    // by the probe threads once the probe and everything it started have
    // ended, so the file no longer changes. Throws std::bad_alloc when the
    // text does not fit in memory. `name` names the file in `error` (the
    // probe's description is read the same way).
    static EOutcome Read(const std::filesystem::path& file, std::uintmax_t limitBytes, std::string* text,
                         std::string* error, std::string_view name = "info file");
};

// Reads and writes the small files of the control group file systems, for
// CScanGroup and CProbeGroup. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CGroupFiles {
public:
    // The whole of a small file, or nothing where it cannot be read.
    static std::optional<std::string> Read(const std::string& path);
    // Writes `text` to the file at once (a control file takes one write),
    // again where a signal interrupted it; false with `error`.
    static bool Write(const std::string& path, const std::string& text, std::string* error);
    // The number after `key` on the line "key number" of `text`; 0 where
    // there is none.
    static std::uint64_t Field(const std::string& text, const std::string& key);
    // The number a limit file holds: 0 for none ("max", or v1's largest).
    static std::uint64_t Limit(const std::optional<std::string>& text);
};

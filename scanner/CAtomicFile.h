// Whole-file writes that a reader never sees half done.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class CAtomicFile {
public:
    // Writes `content` to a new file beside `target`, then renames it over
    // `target`: a reader finds either the old file or the whole new one. On
    // failure `target` is unchanged, no temporary file is left and `error`
    // says why.
    static bool Write(const std::filesystem::path& target, std::string_view content, std::string* error);
};

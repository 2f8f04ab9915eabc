// A folder of this fuzz process under the system's temporary folder, made at
// the first use and removed at exit, for targets that must hand their input
// to code that reads files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zoqfuzz {

inline const std::filesystem::path& TempDir()
{
    struct SFolder {
        std::filesystem::path path;
        SFolder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "zoqfuzz-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                std::abort();
            }
            path = pattern;
        }
        ~SFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static SFolder folder;
    return folder.path;
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zoqfuzz

#include "scanner/CAtomicFile.h"

#include <atomic>
#include <fstream>
#include <random>

namespace {

// A name beside the target that no other writer, in this process or in
// another, picks at the same time.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& target)
{
    static std::atomic<unsigned long> counter{0};
    static const unsigned long long processTag = std::random_device{}();
    std::filesystem::path name = target;
    name += ".tmp-" + std::to_string(processTag) + "-" + std::to_string(counter++);
    return name;
}

}  // namespace

bool CAtomicFile::Write(const std::filesystem::path& target, std::string_view content, std::string* error)
{
    std::filesystem::path temporary = TemporaryNameFor(target);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            *error = "cannot create " + temporary.string();
            return false;
        }
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            *error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code failure;
    std::filesystem::rename(temporary, target, failure);
    if (failure) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        *error = "cannot replace " + target.string() + ": " + failure.message();
        return false;
    }
    return true;
}

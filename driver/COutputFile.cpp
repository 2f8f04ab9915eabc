#include "driver/COutputFile.h"

#include <random>

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows before it gives up on a path.
constexpr int kMostLinks = 40;

// The path that `path` ends at once every link is followed; the last one
// may not exist yet. Empty when the links go round or run too deep.
fs::path FollowLinks(fs::path path)
{
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        std::error_code failure;
        if (!fs::is_symlink(fs::symlink_status(path, failure))) {
            return path;
        }
        fs::path next = fs::read_symlink(path, failure);
        if (failure) {
            return {};
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return {};
}

// A name beside `target` that no other writer picks at the same time; the
// leading dot keeps it out of the way of a plain listing.
fs::path TemporaryNameFor(const fs::path& target, unsigned attempt)
{
    static std::random_device random;
    std::string file = ".";
    file += target.filename().string();
    file += '.';
    file += std::to_string(random());
    file += '-';
    file += std::to_string(attempt);
    return target.parent_path() / file;
}

}  // namespace

COutputFile::~COutputFile()
{
    Abandon();
}

bool COutputFile::Open(const fs::path& path)
{
    if (path.empty()) {
        return Fail("no output path");
    }
    fs::path resolved = FollowLinks(path);
    std::error_code failure;
    const fs::file_status status = resolved.empty() ? fs::file_status{} : fs::status(resolved, failure);
    if (fs::is_regular_file(status) || status.type() == fs::file_type::not_found) {
        target = resolved;
        if (OpenReplacement()) {
            return true;
        }
        mode = Mode::InPlace;
        return OpenTarget(target);
    }
    mode = Mode::Direct;
    return OpenTarget(path);
}

bool COutputFile::OpenReplacement()
{
    std::error_code failure;
    const fs::file_status existing = fs::status(target, failure);
    for (unsigned attempt = 0; attempt < 8; ++attempt) {
        fs::path candidate = TemporaryNameFor(target, attempt);
        // "x": the name must be new, so no other file is ever truncated.
        stream = std::fopen(candidate.c_str(), "wx");
        if (stream != nullptr) {
            temporary = candidate;
            mode = Mode::Replace;
            if (fs::is_regular_file(existing)) {
                fs::permissions(temporary, existing.permissions(), failure);
            }
            return true;
        }
    }
    return false;
}

bool COutputFile::OpenTarget(const fs::path& path)
{
    target = path;
    stream = std::fopen(path.c_str(), "w");
    return stream != nullptr || Fail("cannot open " + path.string() + " for writing");
}

bool COutputFile::Commit()
{
    if (stream == nullptr) {
        return Fail("nothing open to commit");
    }
    if (!CloseStream()) {
        Discard();
        return Fail("cannot write " + target.string());
    }
    if (mode == Mode::Replace) {
        std::error_code failure;
        fs::rename(temporary, target, failure);
        if (failure) {
            Discard();
            return Fail("cannot replace " + target.string() + ": " + failure.message());
        }
        temporary.clear();
    }
    return true;
}

void COutputFile::Abandon()
{
    if (stream != nullptr) {
        CloseStream();
        Discard();
    }
}

// Buffered output reports a full device only at the flush or the close, so
// both are checked.
bool COutputFile::CloseStream()
{
    bool written = std::ferror(stream) == 0;
    written = std::fflush(stream) == 0 && written;
    written = std::fclose(stream) == 0 && written;
    stream = nullptr;
    return written;
}

// What a failed or abandoned output leaves: the target as it was when it was
// to be replaced; no cut regular file when it was written in place. A folder
// that lets nothing be removed (why the file was written in place) still
// lets the file be emptied, and an empty file reads as no result.
void COutputFile::Discard()
{
    std::error_code failure;
    if (mode == Mode::Replace && !temporary.empty()) {
        fs::remove(temporary, failure);
        temporary.clear();
    } else if (mode == Mode::InPlace && fs::is_regular_file(fs::symlink_status(target, failure))) {
        if (!fs::remove(target, failure)) {
            fs::resize_file(target, 0, failure);
        }
    }
}

bool COutputFile::Fail(const std::string& message)
{
    error = message;
    return false;
}

#include "platform/COutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows before it gives up on a path.
constexpr int kMostLinks = 40;

// How much the stream gathers before it writes: a long document goes out in
// a few large writes.
constexpr size_t kBufferBytes = size_t{64} * 1024;

// New names tried beside a target before giving up.
constexpr unsigned kNameAttempts = 8;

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

// A name beside `target` that no other writer, in this process or in
// another, is likely to pick at the same time; the exclusive create and its
// retries settle the rare clash. The tag is the process id and the clock, not
// a random device, whose start costs more than the rest of a small probe's
// write. The leading dot keeps the file out of the way of a plain listing.
// Built piece by piece: the optimiser of GCC 12 misreads one long
// concatenation as an overlapping copy.
fs::path TemporaryNameFor(const fs::path& target)
{
    static const unsigned long processTag =
        static_cast<unsigned long>(getpid()) ^
        static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count() << 16);
    static std::atomic<unsigned long> counter{0};
    std::string file = ".";
    file += target.filename().string();
    file += '.';
    file += std::to_string(processTag);
    file += '-';
    file += std::to_string(counter++);
    return target.parent_path() / file;
}

// Whether `path` names the very file of `status`.
bool IsFile(const fs::path& path, const struct stat& status)
{
    struct stat named {};
    return stat(path.c_str(), &named) == 0 && named.st_dev == status.st_dev && named.st_ino == status.st_ino;
}

std::string SystemReason()
{
    return std::strerror(errno);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

COutputFile::~COutputFile()
{
    Abandon();
}

bool COutputFile::Open(const fs::path& path, std::string* error)
{
    return Open(path, SRules(), error);
}

bool COutputFile::Open(const fs::path& path, const SRules& rules, std::string* error)
{
    Abandon();
    if (path.empty()) {
        return Fail("no output path", error);
    }
    // What the path leads to, every link followed: only a regular file, or
    // nothing, is ever replaced.
    struct stat status {};
    const bool exists = stat(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        return OpenDirect(path, rules, error);
    }
    fs::path resolved = FollowLinks(path);
    if (resolved.empty()) {
        return OpenDirect(path, rules, error);  // fails with the system's reason
    }
    if (exists && !IsFile(resolved, status)) {
        return OpenUnnamed(path, rules, error);
    }
    target = resolved;
    label = target.string();
    std::string why;
    if (OpenReplacement(exists, status.st_mode & 07777, &why)) {
        return true;
    }
    if (!rules.inPlaceFallback) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        return Fail("cannot create a file in " + folder.string() + " for " + target.filename().string() + ": " + why,
                    error);
    }
    mode = EMode::InPlace;
    return OpenTarget(target, error);
}

// A regular file that its links lead to no name of (a descriptor's entry in
// /proc for a file in memory or one already removed) has no folder to make
// a new file in, and nothing else can reach it: it is written in place,
// through the link itself.
bool COutputFile::OpenUnnamed(const fs::path& path, const SRules& rules, std::string* error)
{
    if (!rules.inPlaceFallback) {
        return Fail("cannot replace " + path.string() + ": the file it leads to has no name", error);
    }
    mode = EMode::InPlace;
    unnamed = true;
    return OpenTarget(path, error);
}

bool COutputFile::OpenReplacement(bool keepPermissions, unsigned permissions, std::string* why)
{
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path candidate = TemporaryNameFor(target);
        // "x": the name must be new, so no other file is ever truncated;
        // "e": no program the caller starts inherits it.
        std::FILE* opened = std::fopen(candidate.c_str(), "wxe");
        if (opened != nullptr) {
            UseStream(opened);
            temporary = candidate;
            mode = EMode::Replace;
            if (keepPermissions) {
                fchmod(fileno(stream), permissions);
            }
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    *why = SystemReason();
    return false;
}

bool COutputFile::OpenTarget(const fs::path& path, std::string* error)
{
    target = path;
    label = path.string();
    std::FILE* opened = std::fopen(path.c_str(), "we");
    if (opened == nullptr) {
        return Fail("cannot open " + label + " for writing: " + SystemReason(), error);
    }
    UseStream(opened);
    return true;
}

// A target that is not a regular file is opened now, so that one that
// cannot be written is known before anything is written for it.
bool COutputFile::OpenDirect(const fs::path& path, const SRules& rules, std::string* error)
{
    if (!rules.wholeOnCommit) {
        mode = EMode::Direct;
        return OpenTarget(path, error);
    }
    target = path;
    label = path.string();
    targetFd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (targetFd < 0) {
        return Fail("cannot open " + label + " for writing: " + SystemReason(), error);
    }
    ownsTarget = true;
    return OpenGathering(error);
}

bool COutputFile::OpenStandardOutput(std::string* error)
{
    Abandon();
    label = "standard output";
    targetFd = STDOUT_FILENO;
    ownsTarget = false;
    return OpenGathering(error);
}

// An unnamed file in the system's temporary folder, so that nothing is left
// however the process ends.
bool COutputFile::OpenGathering(std::string* error)
{
    std::error_code noFolder;
    fs::path folder = fs::temp_directory_path(noFolder);
    if (noFolder) {
        folder = "/tmp";
    }
    const std::string pattern = (folder / "zoq-output-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    std::FILE* opened = fd < 0 ? nullptr : fdopen(fd, "w");
    if (opened == nullptr) {
        const std::string why = SystemReason();
        if (fd >= 0) {
            close(fd);
            unlink(name.data());
        }
        CloseTarget();
        return Fail("cannot create a temporary file in " + folder.string() + " for " + label + ": " + why, error);
    }
    unlink(name.data());
    UseStream(opened);
    mode = EMode::Whole;
    return true;
}

void COutputFile::UseStream(std::FILE* opened)
{
    stream = opened;
    setvbuf(stream, nullptr, _IOFBF, kBufferBytes);
}

bool COutputFile::Append(std::string_view text, std::string* error)
{
    if (stream == nullptr) {
        Note("no file is open");
    } else if (failure.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        Note("cannot write " + label + ": " + SystemReason());
    }
    return failure.empty() || Fail(failure, error);
}

fs::path COutputFile::WrittenSoFar(std::string* error)
{
    if (stream == nullptr) {
        Note("no file is open");
    } else if (failure.empty() && std::fflush(stream) != 0) {
        Note("cannot write " + label + ": " + SystemReason());
    }
    if (!failure.empty()) {
        Fail(failure, error);
        return {};
    }
    switch (mode) {
    case EMode::Replace:
        return temporary;
    case EMode::InPlace:
        return target;
    case EMode::Whole:
        return fs::path("/proc/self/fd") / std::to_string(fileno(stream));
    case EMode::Direct:
        break;
    }
    Fail(label + " is written directly and cannot be read back", error);
    return {};
}

bool COutputFile::Commit(std::string* error)
{
    if (stream == nullptr) {
        return Fail("nothing open to commit", error);
    }
    const bool copied = failure.empty() && (mode != EMode::Whole || CopyToTarget());
    const bool closed = CloseStream();
    CloseTarget();
    if (!copied || !closed || !failure.empty()) {
        Discard();
        return Fail(failure.empty() ? "cannot write " + label : failure, error);
    }
    if (mode == EMode::Replace) {
        std::error_code failed;
        fs::rename(temporary, target, failed);
        if (failed) {
            Discard();
            return Fail("cannot replace " + label + ": " + failed.message(), error);
        }
        temporary.clear();
    }
    return true;
}

// Reads the gathered content back from its start and writes it to the
// target; false, with the reason noted, when either side fails.
bool COutputFile::CopyToTarget()
{
    if (std::fflush(stream) != 0) {
        return Note("cannot write " + label + ": " + SystemReason());
    }
    const int fd = fileno(stream);
    if (lseek(fd, 0, SEEK_SET) != 0) {
        return Note("cannot read back what was written for " + label + ": " + SystemReason());
    }
    std::vector<char> chunk(kBufferBytes * 16);
    for (;;) {
        const ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Note("cannot read back what was written for " + label + ": " + SystemReason());
        }
        if (n == 0) {
            return true;
        }
        if (!WriteAll(targetFd, chunk.data(), static_cast<size_t>(n))) {
            return Note("cannot write " + label + ": " + SystemReason());
        }
    }
}

void COutputFile::Abandon()
{
    if (stream != nullptr) {
        CloseStream();
        Discard();
    }
    CloseTarget();
    temporary.clear();
    failure.clear();
    unnamed = false;
}

// Buffered output reports a full device only at the flush or the close, so
// both are checked.
bool COutputFile::CloseStream()
{
    bool written = std::ferror(stream) == 0;
    written = std::fflush(stream) == 0 && written;
    if (!written) {
        Note("cannot write " + label + ": " + SystemReason());
    }
    if (std::fclose(stream) != 0 && written) {
        written = Note("cannot write " + label + ": " + SystemReason());
    }
    stream = nullptr;
    return written;
}

void COutputFile::CloseTarget()
{
    if (ownsTarget && targetFd >= 0 && close(targetFd) != 0) {
        Note("cannot write " + label + ": " + SystemReason());
    }
    targetFd = -1;
    ownsTarget = false;
}

// What a failed or abandoned output leaves: the target as it was when it was
// to be replaced or to get the content whole; no cut regular file when it
// was written in place. A folder that lets nothing be removed (why the file
// was written in place) still lets the file be emptied, and an empty file
// reads as no result.
void COutputFile::Discard()
{
    std::error_code failed;
    if (mode == EMode::Replace && !temporary.empty()) {
        fs::remove(temporary, failed);
        temporary.clear();
    } else if (mode == EMode::InPlace && unnamed) {
        fs::resize_file(target, 0, failed);
    } else if (mode == EMode::InPlace && fs::is_regular_file(fs::symlink_status(target, failed))) {
        if (!fs::remove(target, failed)) {
            fs::resize_file(target, 0, failed);
        }
    }
}

// Keeps the first reason the output failed; always false.
bool COutputFile::Note(const std::string& what)
{
    if (failure.empty()) {
        failure = what;
    }
    return false;
}

bool COutputFile::Fail(const std::string& message, std::string* error)
{
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

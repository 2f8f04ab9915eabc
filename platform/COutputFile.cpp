#include "platform/COutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows before it gives up on a path.
constexpr int kMostLinks = 40;

// New names tried beside a target before giving up.
constexpr unsigned kNameAttempts = 8;

// What the file's folder is called before its last name: "" for a bare name
// (the current folder), "/" for a name at the root. Repeated slashes before
// the name belong to neither.
std::string_view FolderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    std::string_view folder = path.substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    return folder.empty() ? path.substr(0, 1) : folder;
}

std::string_view NameOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `name` inside `folder`, as the folder's own files are named.
std::string Joined(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// The link `path` names, read whole however long it is; false when it
// cannot be read.
bool ReadLink(const std::string& path, std::string* content)
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            *content = std::move(buffer);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The path that `path` ends at once every link is followed; the last one
// may not exist yet. Empty when the links go round or run too deep.
std::string FollowLinks(std::string path)
{
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        std::string next;
        if (!ReadLink(path, &next)) {
            return {};
        }
        path = !next.empty() && next.front() == '/' ? std::move(next) : Joined(FolderOf(path), next);
    }
    return {};
}

// A tag of this process that no other can guess: eight bytes of the
// system's random source, asked once and without waiting; where it has none
// to give yet, the process id and the clock. Not a random device, whose
// start costs more than the rest of a small probe's write, and not the clock
// first, whose first reading maps in code and data that nothing else the
// probe runs needs.
unsigned long ProcessTag()
{
    unsigned long tag = 0;
    if (getrandom(&tag, sizeof tag, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof tag)) {
        return tag;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto nanoseconds =
        static_cast<unsigned long>(now.tv_sec) * 1000000000UL + static_cast<unsigned long>(now.tv_nsec);
    return static_cast<unsigned long>(getpid()) ^ (nanoseconds << 16);
}

// A name beside `target` that no other writer, in this process or in
// another, is likely to pick at the same time; the exclusive create and its
// retries settle the rare clash. The leading dot keeps the file out of the
// way of a plain listing.
std::string TemporaryNameFor(std::string_view target)
{
    static const unsigned long processTag = ProcessTag();
    static std::atomic<unsigned long> counter{0};
    std::string file = ".";
    file += NameOf(target);
    file += '.';
    file += std::to_string(processTag);
    file += '-';
    file += std::to_string(counter++);
    return Joined(FolderOf(target), file);
}

// Whether `path` names the very file of `status`.
bool IsFile(const std::string& path, const struct stat& status)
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

bool COutputFile::Open(const std::string& path, std::string* error)
{
    return Open(path, SRules(), error);
}

bool COutputFile::Open(const std::string& path, const SRules& rules, std::string* error)
{
    Abandon();
    if (path.empty()) {
        return Fail("no output path", error);
    }
    // What the path leads to, every link followed: only a regular file, or
    // nothing, is ever replaced. A path that is no link, as most are, is
    // looked at once.
    struct stat status {};
    bool exists = lstat(path.c_str(), &status) == 0;
    const bool link = exists && S_ISLNK(status.st_mode);
    if (link) {
        exists = stat(path.c_str(), &status) == 0;
    }
    if (exists && !S_ISREG(status.st_mode)) {
        return OpenDirect(path, rules, error);
    }
    std::string resolved = link ? FollowLinks(path) : path;
    if (resolved.empty()) {
        return OpenDirect(path, rules, error);  // fails with the system's reason
    }
    // A path that is no link names the file just seen.
    if (exists && resolved != path && !IsFile(resolved, status)) {
        return OpenUnnamed(path, rules, error);
    }
    target = std::move(resolved);
    label = target;
    std::string why;
    if (OpenReplacement(exists, status.st_mode & 07777, &why)) {
        return true;
    }
    if (!rules.inPlaceFallback) {
        const std::string_view folder = FolderOf(target);
        return Fail("cannot create a file in " + std::string(folder.empty() ? "." : folder) + " for " +
                        std::string(NameOf(target)) + ": " + why,
                    error);
    }
    mode = EMode::InPlace;
    return OpenTarget(target, error);
}

// A regular file that its links lead to no name of (a descriptor's entry in
// /proc for a file in memory or one already removed) has no folder to make
// a new file in, and nothing else can reach it: it is written in place,
// through the link itself.
bool COutputFile::OpenUnnamed(const std::string& path, const SRules& rules, std::string* error)
{
    if (!rules.inPlaceFallback) {
        return Fail("cannot replace " + path + ": the file it leads to has no name", error);
    }
    mode = EMode::InPlace;
    unnamed = true;
    return OpenTarget(path, error);
}

bool COutputFile::OpenReplacement(bool keepPermissions, unsigned permissions, std::string* why)
{
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = TemporaryNameFor(target);
        // O_EXCL: the name must be new, so no other file is ever truncated;
        // O_CLOEXEC: no program the caller starts inherits it.
        const int opened = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (opened >= 0) {
            fd = opened;
            temporary = std::move(candidate);
            mode = EMode::Replace;
            if (keepPermissions) {
                fchmod(fd, permissions);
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

bool COutputFile::OpenTarget(const std::string& path, std::string* error)
{
    target = path;
    label = path;
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return Fail("cannot open " + label + " for writing: " + SystemReason(), error);
    }
    return true;
}

// A target that is not a regular file is opened now, so that one that
// cannot be written is known before anything is written for it.
bool COutputFile::OpenDirect(const std::string& path, const SRules& rules, std::string* error)
{
    if (!rules.wholeOnCommit) {
        mode = EMode::Direct;
        return OpenTarget(path, error);
    }
    target = path;
    label = path;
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
    const int made = mkostemp(name.data(), O_CLOEXEC);
    if (made < 0) {
        const std::string why = SystemReason();
        CloseTarget();
        return Fail("cannot create a temporary file in " + folder.string() + " for " + label + ": " + why, error);
    }
    unlink(name.data());
    fd = made;
    mode = EMode::Whole;
    return true;
}

bool COutputFile::Append(std::string_view text, std::string* error)
{
    if (fd < 0) {
        Note("no file is open");
    } else if (failure.empty()) {
        Gather(text);
    }
    return failure.empty() || Fail(failure, error);
}

// Holds `text` until the buffer is full; text too long to be worth a copy
// goes out as it is, after what was held.
void COutputFile::Gather(std::string_view text)
{
    if (pending.size() + text.size() > kBufferBytes && !WritePending()) {
        return;
    }
    if (text.size() < kBufferBytes) {
        pending += text;
    } else if (!WriteAll(fd, text.data(), text.size())) {
        NoteSystemError("cannot write ");
    }
}

// Writes out what Append holds; false, with the reason noted, when it
// cannot be written. What could not be written is dropped: the output is of
// no use then.
bool COutputFile::WritePending()
{
    const bool written = WriteAll(fd, pending.data(), pending.size());
    pending.clear();
    return written || NoteSystemError("cannot write ");
}

fs::path COutputFile::WrittenSoFar(std::string* error)
{
    if (fd < 0) {
        Note("no file is open");
    } else if (failure.empty()) {
        WritePending();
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
        return "/proc/self/fd/" + std::to_string(fd);
    case EMode::Direct:
        break;
    }
    Fail(label + " is written directly and cannot be read back", error);
    return {};
}

const fs::path& COutputFile::TemporaryPath() const
{
    temporaryPath = temporary;
    return temporaryPath;
}

bool COutputFile::Commit(std::string* error)
{
    if (fd < 0) {
        return Fail("nothing open to commit", error);
    }
    const bool copied = failure.empty() && (mode != EMode::Whole || CopyToTarget());
    const bool closed = CloseOutput();
    CloseTarget();
    if (!copied || !closed || !failure.empty()) {
        Discard();
        return Fail(failure.empty() ? "cannot write " + label : failure, error);
    }
    if (mode == EMode::Replace) {
        if (rename(temporary.c_str(), target.c_str()) != 0) {
            const std::string why = SystemReason();
            Discard();
            return Fail("cannot replace " + label + ": " + why, error);
        }
        temporary.clear();
    }
    return true;
}

// Reads the gathered content back from its start and writes it to the
// target; false, with the reason noted, when either side fails.
bool COutputFile::CopyToTarget()
{
    if (!WritePending()) {
        return false;
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        return NoteSystemError("cannot read back what was written for ");
    }
    std::vector<char> chunk(kBufferBytes * 16);
    for (;;) {
        const ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return NoteSystemError("cannot read back what was written for ");
        }
        if (n == 0) {
            return true;
        }
        if (!WriteAll(targetFd, chunk.data(), static_cast<size_t>(n))) {
            return NoteSystemError("cannot write ");
        }
    }
}

void COutputFile::Abandon()
{
    if (fd >= 0) {
        CloseOutput();
        Discard();
    }
    CloseTarget();
    temporary.clear();
    failure.clear();
    unnamed = false;
}

// What Append holds is written before the close, and a file system that
// reports a full device only at the close is heard there.
bool COutputFile::CloseOutput()
{
    bool written = failure.empty() && WritePending();
    if (close(fd) != 0 && written) {
        written = NoteSystemError("cannot write ");
    }
    fd = -1;
    pending.clear();
    return written;
}

void COutputFile::CloseTarget()
{
    if (ownsTarget && targetFd >= 0 && close(targetFd) != 0) {
        NoteSystemError("cannot write ");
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
    struct stat status {};
    if (mode == EMode::Replace && !temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    } else if (mode == EMode::InPlace && unnamed) {
        (void)truncate(target.c_str(), 0);
    } else if (mode == EMode::InPlace && lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        if (unlink(target.c_str()) != 0) {
            (void)truncate(target.c_str(), 0);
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

// Notes what failed on the output, with the system's reason; always false.
bool COutputFile::NoteSystemError(const char* what)
{
    const std::string reason = SystemReason();
    return Note(what + label + ": " + reason);
}

bool COutputFile::Fail(const std::string& message, std::string* error)
{
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

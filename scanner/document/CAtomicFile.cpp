/*
 * Gathers appended text in memory, passes it to a temporary file in chunks and, at Commit, renames
 * that file over the target or copies it to standard output. The first write error is kept in
 * `failure`; from then on nothing more is written, and Append, WrittenSoFar and Commit report that
 * same text. Create or CreateForStandardOutput has to come first, and each begins by discarding
 * what the object held before. Commit ends in Discard as well, which leaves the object ready for
 * another file.
 */
#include "scanner/document/CAtomicFile.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Appends are gathered up to this size before they are written.
constexpr size_t kWriteChunk = 1 << 16;

// A name beside the target that no other writer, in this process or in
// another, picks at the same time.
fs::path TemporaryNameFor(const fs::path& target)
{
    // The counter tells apart the names made by threads of one process, the random tag those of
    // different processes. The first name made for out.json is out.json.tmp-<tag>-0.
    static std::atomic<unsigned long> counter{0};
    static const unsigned long long processTag = std::random_device{}();
    fs::path name = target;
    name += ".tmp-" + std::to_string(processTag) + "-" + std::to_string(counter++);
    return name;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    // One write may take just part of the bytes, so the loop goes on from where it stopped. A
    // result of 0 counts as a failure, or the loop could spin without end.
    while (size > 0) {
        ssize_t n = write(fd, data, size);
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

bool CAtomicFile::Create(const fs::path& file, std::string* error)
{
    Discard();
    std::error_code ignored;
    // Asked here because the rename onto a folder would fail only in Commit, after all the content
    // was produced.
    if (fs::is_directory(file, ignored)) {
        *error = "cannot write the file " + file.string() + ": it is a folder";
        return false;
    }
    fs::path name = TemporaryNameFor(file);
    // O_EXCL refuses a name that already exists, a symbolic link included, so no other file is
    // overwritten. The umask cuts down 0666, and the rename later gives the target these
    // permissions, not those of the file it replaces.
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A bare name such as out.json has an empty parent path; the message then names the
        // current folder.
        fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
        *error =
            "cannot create a file in " + folder.string() + " for " + file.filename().string() + ": " + strerror(errno);
        return false;
    }
    target = file;
    temporary = name;
    label = file.string();
    toStandardOutput = false;
    return true;
}

bool CAtomicFile::CreateForStandardOutput(std::string* error)
{
    Discard();
    std::error_code noFolder;
    fs::path folder = fs::temp_directory_path(noFolder);
    if (noFolder) {
        folder = "/tmp";
    }
    std::string name = (folder / "zoqiscan-results-XXXXXX").string();
    // mkostemp writes the name it chose over the X's, so it needs a writable copy that ends in a
    // NUL.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot create a temporary file for the results in " + folder.string() + ": " + strerror(errno);
        return false;
    }
    // Unnamed from the start, so that nothing is left however the scan ends.
    unlink(buffer.data());
    toStandardOutput = true;
    label = "the results for standard output";
    return true;
}

bool CAtomicFile::Append(std::string_view text, std::string* error)
{
    if (fd < 0 && failure.empty()) {
        failure = "no file is open";
    }
    // With 65,000 bytes pending, a text of 1,000 would pass 65,536: the pending bytes go out first
    // and the text starts the next chunk. This order also keeps a long text behind what was
    // appended before it.
    if (failure.empty() && pending.size() + text.size() > kWriteChunk) {
        Flush();
        // A long text goes out as it is, without a copy.
        if (text.size() >= kWriteChunk) {
            WriteOut(text);
            text = {};
        }
    }
    if (!failure.empty()) {
        *error = failure;
        return false;
    }
    pending.append(text);
    return true;
}

void CAtomicFile::WriteOut(std::string_view text)
{
    if (failure.empty() && !WriteAll(fd, text.data(), text.size())) {
        failure = "cannot write " + label + ": " + strerror(errno);
    }
}

void CAtomicFile::Flush()
{
    WriteOut(pending);
    pending.clear();
}

fs::path CAtomicFile::WrittenSoFar(std::string* error)
{
    if (fd < 0 && failure.empty()) {
        failure = "no file is open";
    }
    if (failure.empty()) {
        Flush();
    }
    if (!failure.empty()) {
        *error = failure;
        return {};
    }
    // The /proc path means the descriptor of whichever process opens it, so it serves this process
    // while `fd` stays open.
    return toStandardOutput ? fs::path("/proc/self/fd") / std::to_string(fd) : temporary;
}

bool CAtomicFile::Commit(std::string* error)
{
    if (fd < 0 && failure.empty()) {
        failure = "no file is open";
    }
    if (fd >= 0) {
        Flush();
        // The copy reads through `fd`, so it has to come before the close.
        if (toStandardOutput) {
            CopyToStandardOutput();
        }
        // close can be the first call to report a failed write, so its result decides whether the
        // rename may happen.
        if (close(fd) != 0 && failure.empty()) {
            failure = "cannot write " + label + ": " + strerror(errno);
        }
        fd = -1;
    }
    std::error_code renameFailure;
    if (failure.empty() && !toStandardOutput) {
        fs::rename(temporary, target, renameFailure);
    }
    if (renameFailure) {
        failure = "cannot replace " + target.string() + ": " + renameFailure.message();
    }
    bool committed = failure.empty();
    if (committed) {
        // After the rename the temporary name no longer belongs to this object; cleared, it is not
        // removed by Discard. On failure it stays set, so that Discard deletes the file.
        temporary.clear();
    } else {
        *error = failure;
    }
    Discard();
    return committed;
}

void CAtomicFile::CopyToStandardOutput()
{
    if (!failure.empty()) {
        return;
    }
    // The appends left the file position at the end; without going back, the first read would
    // answer 0 and nothing would be copied.
    if (lseek(fd, 0, SEEK_SET) != 0) {
        failure = "cannot read back " + label + ": " + strerror(errno);
        return;
    }
    std::vector<char> chunk(kWriteChunk * 16);
    for (;;) {
        ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            failure = "cannot read back " + label + ": " + strerror(errno);
            return;
        }
        if (n == 0) {
            return;
        }
        if (!WriteAll(STDOUT_FILENO, chunk.data(), static_cast<size_t>(n))) {
            failure = std::string("cannot write the results to standard output: ") + strerror(errno);
            return;
        }
    }
}

void CAtomicFile::Discard()
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (!temporary.empty()) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        temporary.clear();
    }
    pending.clear();
    failure.clear();
}

bool CAtomicFile::Write(const fs::path& file, std::string_view content, std::string* error)
{
    CAtomicFile out;
    return out.Create(file, error) && out.Append(content, error) && out.Commit(error);
}

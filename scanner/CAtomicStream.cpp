/*
 * Collects output in a temporary file beside the target and renames it into place on Commit. The
 * order is Open, any number of Write calls, then Commit; Discard, also run by the destructor and
 * by a new Open, drops whatever was not committed. A non-null `file` means the stream is open, and
 * a non-empty `temporary` means there is a file to remove.
 */
#include "scanner/CAtomicStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace {

constexpr int kNameAttempts = 100;

// A name beside the target that no other writer, in this process or in
// another, picks at the same time.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& target)
{
    // The counter separates writers within this process, and the random tag, drawn once, separates
    // processes.
    static std::atomic<unsigned long> counter{0};
    static const unsigned long long processTag = std::random_device{}();
    std::filesystem::path name = target;
    name += ".tmp-" + std::to_string(processTag) + "-" + std::to_string(counter++);
    return name;
}

}  // namespace

CAtomicStream::~CAtomicStream()
{
    Discard();
}

bool CAtomicStream::Open(const std::filesystem::path& path, std::string* error)
{
    Discard();
    target = path;
    int fd = -1;
    // O_EXCL: a file or link someone left under the chosen name is never
    // written through.
    for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
        temporary = TemporaryNameFor(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another attempt; other errors would most likely
        // recur.
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        *error = "cannot create " + temporary.string() + ": " + std::strerror(errno);
        // Forgets the name without removing it: after EEXIST the file belongs to someone else, and
        // Discard would delete it.
        temporary.clear();
        return false;
    }
    file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        *error = "cannot write " + temporary.string();
        Discard();
        return false;
    }
    failed = false;
    return true;
}

void CAtomicStream::Write(std::string_view text)
{
    // The first short write sticks, and later text is dropped; the caller learns of it from
    // Commit.
    if (file != nullptr && !failed && std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        failed = true;
    }
}

bool CAtomicStream::Commit(std::string* error)
{
    if (file == nullptr) {
        *error = "nothing to commit to " + target.string();
        return false;
    }
    // Buffered text may reach the file only now, so a full disk can first show up as a failed
    // fclose. The stream is gone either way, and `file` is nulled so that Discard does not close
    // it twice.
    bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (failed || !closed) {
        *error = "cannot write " + temporary.string();
        Discard();
        return false;
    }
    std::error_code failure;
    // Both names are in the same folder, so the rename stays within it and replaces the target in
    // one step.
    std::filesystem::rename(temporary, target, failure);
    if (failure) {
        *error = "cannot replace " + target.string() + ": " + failure.message();
        Discard();
        return false;
    }
    temporary.clear();
    return true;
}

void CAtomicStream::Discard()
{
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        temporary.clear();
    }
}

#include "scanner/contain/CGroupFiles.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

std::optional<std::string> CGroupFiles::Read(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char block[4096];
    ssize_t size;
    while ((size = read(fd, block, sizeof block)) != 0) {
        if (size < 0 && errno == EINTR) {
            continue;
        }
        if (size < 0) {
            close(fd);
            return std::nullopt;
        }
        text.append(block, static_cast<size_t>(size));
    }
    close(fd);
    return text;
}

bool CGroupFiles::Write(const std::string& path, const std::string& text, std::string* error)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ssize_t written = fd >= 0 ? write(fd, text.data(), text.size()) : -1;
    // A limit that the kernel must reclaim memory to set gives up when any
    // signal comes for the thread (the end of another worker's probe).
    while (fd >= 0 && written < 0 && errno == EINTR) {
        written = write(fd, text.data(), text.size());
    }
    int cause = errno;
    if (fd >= 0) {
        close(fd);
    }
    if (written != static_cast<ssize_t>(text.size())) {
        *error = "cannot write " + path + ": " + strerror(written < 0 ? cause : EIO);
        return false;
    }
    return true;
}

std::uint64_t CGroupFiles::Field(const std::string& text, const std::string& key)
{
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        if (text.compare(at, key.size(), key) == 0 && at + key.size() < end && text[at + key.size()] == ' ') {
            return std::strtoull(text.c_str() + at + key.size() + 1, nullptr, 10);
        }
        at = end + 1;
    }
    return 0;
}

std::uint64_t CGroupFiles::Limit(const std::optional<std::string>& text)
{
    if (!text || text->rfind("max", 0) == 0) {
        return 0;
    }
    std::uint64_t value = std::strtoull(text->c_str(), nullptr, 10);
    // v1 writes "no limit" as the largest multiple of the page size.
    return value >= (std::uint64_t(1) << 62) ? 0 : value;
}

#include "platform/CLineFile.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CLineFile::~CLineFile()
{
    if (descriptor >= 0) {
        close(descriptor);
    }
}

bool CLineFile::Open(const std::string& path, std::string* error)
{
    if (descriptor >= 0) {
        if (error != nullptr) {
            *error = "already open";
        }
        return false;
    }
    do {
        descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        if (error != nullptr) {
            *error = std::strerror(errno);
        }
        return false;
    }
    return true;
}

bool CLineFile::WriteLine(std::string_view line, std::string* error)
{
    static const char kLineFeed = '\n';
    iovec pieces[2] = {{const_cast<char*>(line.data()), line.size()}, {const_cast<char*>(&kLineFeed), 1}};
    return WritePieces(pieces, 2, error);
}

bool CLineFile::Write(std::string_view text, std::string* error)
{
    iovec piece = {const_cast<char*>(text.data()), text.size()};
    return WritePieces(&piece, 1, error);
}

bool CLineFile::WritePieces(iovec* pieces, int count, std::string* error)
{
    if (descriptor < 0) {
        if (error != nullptr) {
            *error = "not open";
        }
        return false;
    }
    iovec* next = pieces;
    int left = count;
    // A pipe or a full disk may take only part; the rest follows where the
    // last request stopped.
    while (left > 0) {
        ssize_t written = writev(descriptor, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (error != nullptr) {
                *error = written < 0 ? std::strerror(errno) : "nothing could be written";
            }
            return false;
        }
        auto done = static_cast<size_t>(written);
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return true;
}

/*
 * Drains the pipe in pieces of up to 64 KiB and passes each to Keep, which trims `tail` to its
 * newest kKeep bytes. Close sets fd to -1, which stops later reads and keeps the destructor from
 * closing the descriptor twice.
 */
#include "scanner/contain/CStreamTail.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

CStreamTail::CStreamTail(int fd) : fd(fd)
{
    if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

CStreamTail::~CStreamTail()
{
    Close();
}

void CStreamTail::ReadAvailable(size_t limit)
{
    char buffer[64 << 10];
    // The limit is checked only between reads, so the last one may overshoot it.
    for (size_t taken = 0; fd >= 0 && taken < limit;) {
        ssize_t size = read(fd, buffer, sizeof buffer);
        if (size > 0) {
            Keep(buffer, static_cast<size_t>(size));
            taken += static_cast<size_t>(size);
        } else if (size < 0 && errno == EINTR) {
            continue;
        } else {
            if (size == 0 || errno != EAGAIN) {
                Close();  // the end of the stream, or a pipe that cannot be read
            }
            return;
        }
    }
}

void CStreamTail::Keep(const char* bytes, size_t size)
{
    if (size >= kKeep) {
        tail.assign(bytes + size - kKeep, kKeep);
        return;
    }
    if (tail.size() + size > kKeep) {
        // With 4000 bytes kept and 200 new ones, the oldest 104 go, leaving 4096 after the append.
        tail.erase(0, tail.size() + size - kKeep);
    }
    tail.append(bytes, size);
}

void CStreamTail::Close()
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

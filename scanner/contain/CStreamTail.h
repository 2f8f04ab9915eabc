// The last bytes a probe wrote to one of its streams: reads a pipe's read
// end (made non-blocking here) whenever something is there, keeping only
// the last kKeep bytes, so that a plug-in that writes without end costs the
// scanner reading time but no memory. Owned and used by one probe thread
// (CChildProcess); owns the descriptor and closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CStreamTail {
public:
    static constexpr size_t kKeep = 4096;

    explicit CStreamTail(int fd);
    ~CStreamTail();
    CStreamTail(const CStreamTail&) = delete;
    CStreamTail& operator=(const CStreamTail&) = delete;

    // The descriptor to poll, or -1 once the stream has reached its end
    // (or failed), when it is closed.
    int Fd() const { return fd; }

    // Reads what the pipe holds now, at most about `limit` bytes, without
    // waiting; closes the descriptor at the end of the stream.
    void ReadAvailable(size_t limit = SIZE_MAX);

    // What was kept: the last kKeep bytes read, or all of them.
    const std::string& Tail() const { return tail; }

private:
    void Keep(const char* bytes, size_t size);
    void Close();

    int fd;
    std::string tail;
};

// A text file written one line at a time, each line handed to the system as
// it is written, with nothing held back in this process: when the process
// dies, every line written before stands in the file. The probe's
// description of a plug-in is written this way, so a plug-in that kills the
// probe cannot take the lines already written with it.
//
// Called by the probe on its one thread; one object per file, owned by its
// caller; the file is closed when the object ends. Failures are answered as
// false with a message through `error`; nothing is printed.
#pragma once

#include <sys/uio.h>

#include <string>
#include <string_view>

class CLineFile {
public:
    CLineFile() = default;
    ~CLineFile();
    CLineFile(const CLineFile&) = delete;
    CLineFile& operator=(const CLineFile&) = delete;

    // Creates the file at `path`, or empties the one there (a symbolic link
    // is followed; a device or a FIFO is opened as it is), for writing. The
    // descriptor is not inherited by programs the process starts. False,
    // with `error` (when not null) saying why, when it cannot be opened;
    // nothing at `path` has changed then. Once per object.
    bool Open(const std::string& path, std::string* error);

    // Writes `line` and a line feed, whole, in one request to the system
    // where it takes them at once. False, with `error`, when the file is
    // not open or the system refused part of it (the disk is full); what
    // was written stays.
    bool WriteLine(std::string_view line, std::string* error);
    // Writes `text` whole, as WriteLine does, without a line feed: a line
    // given in pieces, the last ending in one. A reader that stops at the
    // last line feed never sees a line that is not complete.
    bool Write(std::string_view text, std::string* error);

    bool IsOpen() const { return descriptor >= 0; }

private:
    bool WritePieces(iovec* pieces, int count, std::string* error);

    int descriptor = -1;
};

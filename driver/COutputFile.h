// A file that a reader finds whole or not at all. The info file is read by
// whoever started the probe, often while the probe may still be killed, so a
// cut file must never stand at the output path, and a good file that was
// there stays until its replacement is complete.
//
// Where the output goes is decided once, when it is opened:
//   - a regular file or nothing (a symbolic link is followed to its target):
//     the content goes to a new file beside the target, which takes the old
//     file's permissions and is renamed over it by Commit;
//   - when no new file can be made there (a read-only folder that holds a
//     writable file): the target itself is written, as plain output is;
//   - anything else (a device such as /dev/stdout, a FIFO): written directly.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

class COutputFile {
public:
    COutputFile() = default;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Abandons what was not committed.
    ~COutputFile();

    // Opens `path` for writing. False, with Error() saying why, when nothing
    // can be written there; nothing at `path` has changed then. One thread at
    // a time; Open once per object.
    bool Open(const std::filesystem::path& path);

    // The stream to write to; owned by this object. Null before a successful
    // Open and after Commit or Abandon.
    std::FILE* Stream() const { return stream; }

    // Flushes and closes the stream and puts the content in place. False,
    // with Error(), when any write, the flush, the close or the rename
    // failed: a replaced target is then as it was, and a target written in
    // place is removed when it is a regular file (emptied where its folder
    // lets nothing be removed), so no cut file stands there.
    bool Commit();

    // Drops what was written, as a failed Commit does.
    void Abandon();

    const std::string& Error() const { return error; }

private:
    enum class Mode {
        Replace,  // through a new file renamed over the target
        InPlace,  // the target itself, truncated
        Direct,   // not a regular file: written as it is
    };

    bool OpenReplacement();
    bool OpenTarget(const std::filesystem::path& path);
    bool CloseStream();
    void Discard();
    bool Fail(const std::string& message);

    Mode mode = Mode::Direct;
    std::filesystem::path target;     // where the content must end up
    std::filesystem::path temporary;  // Replace: the new file beside it
    std::FILE* stream = nullptr;
    std::string error;
};

// A file that a reader finds whole or not at all: the probe's info file, the
// scan's document and its report. The info file is read by whoever started
// the probe, often while the probe may still be killed, and a document is
// read while a scan may still fail, so a cut file must never stand at the
// output path, and a good file that was there stays until its replacement
// is complete.
//
// Where the output goes is decided once, when it is opened:
//   - a regular file or nothing (a symbolic link is followed to its target):
//     the content goes to a new file beside the target, which takes the old
//     file's permissions and is renamed over it by Commit;
//   - when no new file can be made there (a read-only folder that holds a
//     writable file): the target itself is written, as plain output is
//     (SRules::inPlaceFallback), or Open fails;
//   - a regular file that no name leads to, reached through a link in /proc
//     (/proc/self/fd/N of a file in memory or of one removed): written in
//     place through that link, as above, for it has no folder;
//   - anything else (a device such as /dev/null, a terminal, a FIFO): written
//     directly and never replaced; with SRules::wholeOnCommit the content
//     gathers in an unnamed temporary file and reaches the target at Commit,
//     whole, so that a failed output leaves nothing there;
//   - standard output (OpenStandardOutput): as the last, always whole.
//
// The content is gathered in a buffer of its own and written with plain
// system calls, through no stream and no path object: the probe's whole
// write is one system call, and a short-lived process touches no more of the
// standard library than it needs.
//
// [any thread]: one object is used by one thread at a time (its caller may
// hand it over under a lock); objects of their own on any threads. It owns
// its descriptor, its buffer and its temporary file; dropping it uncommitted
// abandons the content. Failures answer false with the reason in `error`,
// when given.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

class COutputFile {
public:
    // How much Append gathers before it writes.
    static constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;

    // The caller's choices; the defaults are the probe's.
    struct SRules {
        // A regular target whose folder takes no new file is written in place
        // (true), or is not written at all (false).
        bool inPlaceFallback = true;
        // A target that is not replaced gets the content only at Commit, whole
        // (true), or as it is written (false).
        bool wholeOnCommit = false;
    };

    COutputFile() = default;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Abandons what was not committed.
    ~COutputFile();

    // Opens `path` for writing under `rules`, dropping whatever this object
    // held. False when nothing can be written there; nothing at `path` has
    // changed then. A FIFO's open waits for its reader, as any writer's does.
    bool Open(const std::string& path, const SRules& rules, std::string* error = nullptr);
    // The same under the probe's rules.
    bool Open(const std::string& path, std::string* error = nullptr);

    // Opens an output whose content goes to standard output at Commit. False
    // when no temporary file can be made for it.
    bool OpenStandardOutput(std::string* error = nullptr);

    // Adds `text` at the end. False when it cannot be written (the file
    // system is full, say); the output is then of no use and Commit fails
    // with the same reason. Text is held until kBufferBytes have gathered, so
    // a long document goes out in a few large writes and a short file in one.
    bool Append(std::string_view text, std::string* error = nullptr);

    // Writes out what was added so far and answers a path that reads it back
    // before Commit: the new file, the target written in place, or the
    // unnamed file's entry in /proc. Empty when the output is of no use or
    // goes straight to a target that cannot be read back.
    std::filesystem::path WrittenSoFar(std::string* error = nullptr);

    // Where the new file beside the target lies until Commit; empty for any
    // other output. For a cleanup that must happen even when the process is
    // killed. The reference holds until the next call.
    const std::filesystem::path& TemporaryPath() const;

    // Writes out what was added and closes the file, and puts the content in
    // place. False when any write, the close, the copy or the rename failed:
    // a replaced target is then as it was, a target that is not replaced has
    // received nothing when it was to get the content whole, and a target
    // written in place is removed when it is a regular file (emptied where
    // its folder lets nothing be removed, or it has no name), so no cut file
    // stands there.
    bool Commit(std::string* error = nullptr);

    // Drops what was written, as a failed Commit does. Does nothing when
    // nothing is open.
    void Abandon();

private:
    enum class EMode {
        Replace,  // through a new file renamed over the target
        InPlace,  // the target itself, truncated
        Direct,   // not a regular file: written as it is
        Whole,    // not a regular file: gathered, and copied to it at Commit
    };

    bool OpenReplacement(bool keepPermissions, unsigned permissions, std::string* why);
    bool OpenUnnamed(const std::string& path, const SRules& rules, std::string* error);
    bool OpenTarget(const std::string& path, std::string* error);
    bool OpenDirect(const std::string& path, const SRules& rules, std::string* error);
    bool OpenGathering(std::string* error);
    void Gather(std::string_view text);
    bool WritePending();
    bool CopyToTarget();
    bool CloseOutput();
    void CloseTarget();
    void Discard();
    bool Note(const std::string& what);
    bool NoteSystemError(const char* what);
    bool Fail(const std::string& message, std::string* error);

    EMode mode = EMode::Direct;
    std::string target;                           // where the content must end up
    std::string temporary;                        // Replace: the new file beside it
    mutable std::filesystem::path temporaryPath;  // what TemporaryPath answered last
    std::string label;                            // what the messages call the output
    int fd = -1;                                  // the open output; -1 before Open and after Commit or Abandon
    std::string pending;                          // appended, not yet written
    int targetFd = -1;                            // Whole: where Commit copies the content
    bool ownsTarget = false;                      // whether targetFd is closed here
    bool unnamed = false;                         // InPlace: the target is a link to a file without a name
    std::string failure;                          // the first write error
};

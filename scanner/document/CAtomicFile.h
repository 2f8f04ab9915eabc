// Files that a reader never sees half written: the content goes to a
// temporary file, which takes the target's place only once it is whole.
//
// A file is made in steps (Create, Append as often as needed, Commit), so
// that a long document can be streamed out while a failure to create it is
// found before any work is done; Write does all three for a small file.
// One object is used by one thread at a time.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class CAtomicFile {
public:
    CAtomicFile() = default;
    ~CAtomicFile() { Discard(); }
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Creates a new temporary file in the folder of `target`, so that the
    // final rename stays on one file system. False, with `error` set, when
    // the folder is missing or cannot be written, or `target` is a folder.
    bool Create(const std::filesystem::path& target, std::string* error);

    // Creates an unnamed temporary file in the system's temporary folder,
    // whose content Commit copies to standard output. False, with `error`
    // set, when none can be made.
    bool CreateForStandardOutput(std::string* error);

    // Adds `text` at the end. False, with `error` set, when it cannot be
    // written (the file system is full, say); the file is then of no use
    // and Commit fails with the same error.
    bool Append(std::string_view text, std::string* error);

    // Writes out what was appended so far and answers a path that reads it
    // back while the file is still open: the temporary file, or for an
    // unnamed one its descriptor's entry in /proc. Empty, with `error` set,
    // when the file is of no use (no file open, a write failed).
    std::filesystem::path WrittenSoFar(std::string* error);

    // Puts the whole file in place: renamed over the target (a reader finds
    // either the old file or the whole new one), or copied to standard
    // output. The temporary file is gone afterwards, whatever the outcome;
    // on failure `error` says why and the target is unchanged.
    bool Commit(std::string* error);

    // Removes the temporary file and leaves the target as it was. Does
    // nothing when no file is open.
    void Discard();

    // Where the temporary file lies while it is open; empty for an unnamed
    // one. For a cleanup that must happen even when the process is killed.
    const std::filesystem::path& TemporaryPath() const { return temporary; }

    // Writes `content` whole to `target` by the steps above. On failure
    // `target` is unchanged, no temporary file is left and `error` says why.
    static bool Write(const std::filesystem::path& target, std::string_view content, std::string* error);

private:
    void WriteOut(std::string_view text);
    void Flush();
    void CopyToStandardOutput();

    int fd = -1;
    bool toStandardOutput = false;
    std::filesystem::path target;
    std::filesystem::path temporary;
    std::string label;    // what the messages call the file
    std::string pending;  // appended text not yet written
    std::string failure;  // the first write error
};

// A file written piece by piece that a reader never sees half done: the
// pieces go to a new file beside the target, which replaces the target only
// once it is complete.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

class CAtomicStream {
public:
    CAtomicStream() = default;
    CAtomicStream(const CAtomicStream&) = delete;
    CAtomicStream& operator=(const CAtomicStream&) = delete;

    // Removes the temporary file of a stream that was not committed.
    ~CAtomicStream();

    // Creates the temporary file in `target`'s folder (exclusively, under a
    // name no other writer picks at the same time). The caller's thread owns
    // the stream from then on. False, with `error` set, when it cannot be
    // made: the target's folder is missing or not writable.
    bool Open(const std::filesystem::path& target, std::string* error);

    // Appends `text`. A failed write is remembered and reported by Commit.
    void Write(std::string_view text);

    // Flushes and closes the temporary file, then renames it over the
    // target. On failure the target is unchanged, the temporary file is
    // removed and `error` says why.
    bool Commit(std::string* error);

private:
    void Discard();

    std::filesystem::path target;
    std::filesystem::path temporary;
    std::FILE* file = nullptr;
    bool failed = false;
};

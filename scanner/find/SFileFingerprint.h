// What tells a file or bundle folder apart from an earlier state of itself:
// its size and its modification time. For a bundle folder, the sum of the
// sizes of the files in it and the latest modification time of anything in
// it. The scan's caches serve a result only while a plug-in's fingerprint,
// and the probe's, are unchanged.
// Threads: [any thread] Take.
#pragma once

#include <cstdint>
#include <filesystem>

struct SFileFingerprint {
    uintmax_t size = 0;
    int64_t modified = 0;  // nanoseconds on the file clock

    bool operator==(const SFileFingerprint&) const = default;

    // The fingerprint of the file or bundle folder at `path`. Any thread.
    // False when it cannot be read; such a plug-in is never served from a
    // cache.
    static bool Take(const std::filesystem::path& path, SFileFingerprint* fingerprint);
};

// Where a probe's standard output and standard error go, as the caller of
// CProbeLauncher::Start hands them over: the write ends of pipes (or any
// descriptors) that the probe gets as its descriptors 1 and 2. The caller
// keeps them and closes its copies once Start returned; -1 puts the stream
// on the null device. Each must be above 7 (the start places descriptors
// 0 to 7 of its own before these).
//
// `files` are the descriptors the probe gets as kFirstFileFd and the one
// after it (open, not closed on exec), where it writes what it hands back:
// opened by the caller, nowhere else in reach, so that no other process of
// the scan can write them. -1 leaves the number closed. Each must be above
// 7 as well; the caller keeps them.
#pragma once

struct SProbeStreams {
    static constexpr int kFiles = 2;
    static constexpr int kFirstFileFd = 6;

    int output = -1;
    int error = -1;
    int files[kFiles] = {-1, -1};
};

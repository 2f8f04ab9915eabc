// Where a probe's standard output and standard error go, as the caller of
// CProbeLauncher::Start hands them over: the write ends of pipes (or any
// descriptors) that the probe gets as its descriptors 1 and 2. The caller
// keeps them and closes its copies once Start returned; -1 puts the stream
// on the null device. Each must be above 5 (the start places descriptors
// 0 to 5 of its own before these).
#pragma once

struct SProbeStreams {
    int output = -1;
    int error = -1;
};

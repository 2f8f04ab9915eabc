// What the probes' init program (zoqiinit) tells the launcher on its report
// pipe (descriptor 3 in the init): one fixed-size record per event, each
// written whole with one write (far below the pipe's atomic size). In a
// probe run, the pipe reaches its end without a record once the probe's
// program was started; any record means that the start failed at that step.
// A trial run (and a holder of the scan's namespaces) reports Ready once
// everything asked for was in place.
#pragma once

#include <cstdint>

struct SInitReport {
    enum class EStep : std::int32_t {
        Ready,            // everything asked for is in place
        UserNamespace,    // creating or joining the scan's user namespace
        NetNamespace,     // creating or joining the scan's network namespace
        ProbeNamespaces,  // the probe's own PID (and mount and IPC) namespaces
        ReadOnlyFiles,    // the read-only file system and the private folders
        Landlock,         // the Landlock domain
        SyscallFilter,    // the seccomp filter (CSyscallFilter)
        Limits,           // the resource limits and the dropped capabilities
        Fork,             // starting the init's own processes
        Exec              // running the probe's program
    };

    // The descriptor the report pipe has in the init program.
    static constexpr int kFd = 3;

    EStep step = EStep::Ready;
    std::int32_t error = 0;  // the errno value of the step that failed

    // What the step is about, to head an error message.
    static const char* Describe(EStep step)
    {
        switch (step) {
        case EStep::Ready:
            return "ready";
        case EStep::UserNamespace:
            return "the scan's user namespace";
        case EStep::NetNamespace:
            return "the scan's network namespace";
        case EStep::ProbeNamespaces:
            return "the probe's own namespaces";
        case EStep::ReadOnlyFiles:
            return "the read-only file system";
        case EStep::Landlock:
            return "the Landlock domain";
        case EStep::SyscallFilter:
            return "the system call filter";
        case EStep::Limits:
            return "the probe's limits";
        case EStep::Fork:
            return "starting the probe's init";
        case EStep::Exec:
            return "running the probe";
        }
        return "starting the probe";
    }
};

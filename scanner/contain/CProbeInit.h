// The probes' init program (zoqiinit), which CProbeLauncher starts once per
// scan for the scan's namespaces, and for every probe in namespaces of its
// own where the scan's prepared ones cannot serve it (CDirectStart starts
// the others, under a subreaper too). One object per run of the program, on
// its only thread; every role ends the process.
//
// The holder of a scan creates its user and network namespaces; with the
// prepared namespaces it also makes the scan's PID namespace (whose PID 1,
// a second process, holds it) and mount namespace, and lives until the
// launcher kills it:
//   zoqiinit hold (outside; dies with the thread that prepared the scan)
//   +- zoqiinit (PID 1 of the scan's PID namespace: mounts its /proc, then
//      waits; dies with its parent)
//
// A probe in namespaces of its own has three processes of ours above nothing else:
//   zoqiinit (the one the scanner waits for; joins the scan's namespaces,
//   | creates the probe's own, and ends as the probe ended)
//   +- zoqiinit (PID 1 of the probe's PID namespace: reaps every orphan, and
//      | when it ends the kernel ends everything left in the namespace)
//      +- PROGRAM (PID 2, in a process group of its own)
// PID 1 of a namespace is immune to every signal it has no handler for, even
// its own, so it cannot die of the probe's signal; it hands the probe's wait
// status to the first process, which is no PID 1 and ends the same way: by
// the same exit code, or by raising the same signal. Each dies with its
// parent (SIGKILL as parent-death signal).
//
// PROGRAM always runs with the default action for every signal, an empty
// signal mask, the descriptors 0 to 2 as the launcher gave them and no other,
// no capability, no_new_privs, and the limits asked for.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "scanner/contain/SInitReport.h"
#include "scanner/contain/SInitRequest.h"

class CProbeInit {
public:
    explicit CProbeInit(const SInitRequest& request) : request(request) {}

    // Plays the role the request names; never returns.
    [[noreturn]] void Run();

    // Writes `report` to the launcher's report pipe.
    static void Report(const SInitReport& report);

private:
    [[noreturn]] void Hold();
    [[noreturn]] void HoldPrepared();
    [[noreturn]] void BePreparedInit(int parentFd);
    [[noreturn]] void RunInNamespaces();
    [[noreturn]] void BeNamespaceInit(int statusFd);
    [[noreturn]] void StartProgram();
    [[noreturn]] void FailAt(SInitReport::EStep step, int error);
    std::vector<std::string> KeptInView() const;
    bool MakePrivateHome() const;
    void SetProgramEnvironment() const;

    SInitRequest request;
};

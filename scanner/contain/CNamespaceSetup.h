// The namespaces of a scan and of its probes, set up by the probes' init
// program (zoqiinit), which runs each step in a process of its own with one
// thread, as the kernel requires.
//
// What each layer covers and what it leaves open:
// - the user namespace (created once per scan where the scanner is not
//   privileged, mapping only the scanner's own user and group): it lets an
//   unprivileged scanner create the other namespaces; it gives the probe no
//   right outside it. Files are still reached as the scanner's user reaches
//   them.
// - the PID namespace (one per probe): nothing outside it can be named, so
//   nothing outside can be signalled, stopped or traced; when its init ends,
//   the kernel ends everything in it. It does not hide the system's /proc
//   unless the mount namespace below mounts the probe's own.
// - the network namespace (one per scan, shared by its probes): only a
//   loopback that is down, so no address can be reached and abstract unix
//   sockets of the scanner's namespace are out of reach; unix sockets bound
//   in the file system (a system bus, say) are reached through the file
//   system, not the network.
// - the mount namespace (one per scan, joined by every probe; one per probe
//   where that one cannot serve it): the whole file system read-only but the
//   folder of the probes' scratch folders (or the probe's scratch folder), a
//   private /tmp and /dev/shm (memory the data limit does not count, so each
//   is bounded to the data limit), an empty /run/user (where a session bus
//   would let a plug-in start processes outside every namespace), and a
//   /proc of the scan's PID namespace that shows each probe only its own
//   processes (or the probe's own /proc). What the private folders would
//   hide of the scanned folders, the probe's command line and the folders
//   of its library search path stays in view, read-only. Everything stays
//   readable; device files stay writable as their permissions allow (a
//   read-only mount does not cover devices; Landlock does); unix sockets in
//   the file system stay reachable (but the system call filter of isolated
//   probes, CSyscallFilter, leaves them no socket to connect with).
// - the IPC namespace (one per probe): System V IPC and POSIX message queues
//   of its own; shared memory files are covered by the private /dev/shm.
// - the scan's PID namespace (with its mount namespace): every probe's own
//   PID namespace is made in it, so that the /proc mounted there shows the
//   probes, and nothing else of the system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scanner/contain/SInitReport.h"

class CNamespaceSetup {
public:
    // The holder of a scan: the calling process enters a new user namespace
    // (with `user`) that maps only its own user and group, then a new network
    // namespace (with `net`) whose loopback stays down.
    static SInitReport CreateScanNamespaces(bool user, bool net);

    // Joins the scan's user namespace and then its network namespace (each
    // a descriptor, or -1 to leave it), and closes the descriptors.
    static SInitReport JoinScanNamespaces(int userFd, int netFd);

    // A new PID namespace for the caller's next child, and for the caller
    // itself new mount and IPC namespaces when asked.
    static SInitReport EnterProbeNamespaces(bool mounts, bool ipc);

    // In the caller's own mount namespace: everything read-only but
    // `scratch`, which stays writable where it is, and private /tmp and
    // /dev/shm of at most `privateBytes` each (0 for the system's default).
    // Of the absolute paths in `visible` (the program's command line), those
    // the private folders would hide stay where they are, read-only, and the
    // links on their way below the private folders are made again: a
    // plug-in in a temporary folder, or reached through a link there, can
    // still be probed.
    static SInitReport MakeFilesReadOnly(const std::string& scratch, std::uint64_t privateBytes,
                                         const std::vector<std::string>& visible);

    // Mounts a /proc of the caller's own PID namespace; called by the init
    // that is its PID 1. With `onlyOwn` each process sees in it only the
    // processes it may trace (hidepid=ptraceable): a probe in a Landlock
    // domain of its own sees its own processes and nothing else. Answers 0
    // or the errno.
    static int MountOwnProc(bool onlyOwn);

    // Whether `path` (resolved) lies in a folder the private ones cover.
    static bool UnderPrivateFolder(const std::string& path);

    // `path` resolved, when the private folders would hide it and it lies
    // outside `writable` (the folder that stays where it is); else empty.
    static std::string HiddenPath(const std::string& path, const std::string& writable);
    // The same for a path already resolved.
    static std::string HiddenResolvedPath(const std::string& resolved, const std::string& writable);

    // The folders of a library search path as the loader reads it (the
    // probe's LD_LIBRARY_PATH: entries apart by ':' or ';'), absolute ones as
    // given (links on their way are kept in view too), others resolved; of
    // those the private folders would hide, the probe still needs to load
    // its plug-ins' libraries. Entries that name no folder, or the working
    // folder (empty ones), are left out. Null gives none.
    static std::vector<std::string> LibraryFolders(const char* searchPath);
};

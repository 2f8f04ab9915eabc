// The system calls an isolated probe is refused: a seccomp filter that
// CProbeLauncher::Prepare builds once per scan with libseccomp and exports
// as its BPF program, which each probe's start loads with one system call
// before its exec (rawcall::LoadFilter: CDirectStart's program, and
// zoqiinit's, which finds the program on its command line, SInitRequest).
// The kernel keeps it on the probe and everything it starts. Each refused
// call fails with EPERM, and the plug-in goes on as it would on a system
// that refuses it.
//
// What it refuses and why:
// - socket(AF_UNIX, ...): without a unix socket of its own the probe can
//   connect to none outside it, bound in the file system (a system bus, a
//   daemon's socket, wherever it lies) or abstract, and bind none either;
//   a stream socketpair stays, as its two ends reach only each other (a
//   datagram pair fails: its ends could send to any address);
// - add_key, request_key and keyctl: the kernel's keyrings, which a probe
//   of root (in no user namespace of the scan's) shares with root, and
//   whose keys would outlive the scan;
// - io_uring_setup: its operations make and connect sockets without a
//   system call the filter sees.
// What it leaves: every other address family (the network namespace and
// Landlock see to them), a unix socket the probe is handed (it is handed
// none but its standard streams). A program of another ABI (32-bit) the
// probe runs is ended at its first system call, as the filter cannot tell
// what that ABI's calls ask for.
//
// Owned by the launcher, which builds it in Prepare; the probes' starts
// read the program, several at once, until the launcher goes.
// Threads: [scan thread] Build, before any probe starts; [probe threads] Instructions, Program.
#pragma once

#include <linux/filter.h>

#include <string>
#include <vector>

class CSyscallFilter {
public:
    CSyscallFilter() = default;
    CSyscallFilter(const CSyscallFilter&) = delete;
    CSyscallFilter& operator=(const CSyscallFilter&) = delete;

    // Builds the filter for this machine's ABI; answers false with `error`
    // when libseccomp cannot (the program is then empty).
    bool Build(std::string* error);

    // The exported program, or empty before Build or after it failed.
    const std::vector<sock_filter>& Instructions() const { return instructions; }

    // The same as the kernel takes it; null while empty.
    const sock_fprog* Program() const { return instructions.empty() ? nullptr : &program; }

private:
    std::vector<sock_filter> instructions;
    sock_fprog program{};
};

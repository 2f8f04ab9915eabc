// The steps that set a probe's program up before its exec, in raw system
// calls (RawSystemCall.h), so that the children sharing the scanner's
// memory (CCloneSpawn, CDirectStart) and the init program (CProbeInit) take
// them alike. Each answers 0 or -errno.
#pragma once

#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/securebits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdint>

#include "scanner/contain/RawSystemCall.h"

namespace rawcall {

// The kernel's own layout of a signal action, which its call takes.
struct SKernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};

// Every signal at its default (exec keeps what is ignored) and none blocked.
inline ZOQ_CHILD_PATH void PlainSignals()
{
    SKernelAction standard{SIG_DFL, 0, nullptr, 0};
    for (long signal = 1; signal <= 64; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            Call(SYS_rt_sigaction, signal, reinterpret_cast<long>(&standard), 0, sizeof standard.mask);
        }
    }
    std::uint64_t none = 0;
    Call(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
}

// Bounds `resource` to `bytes`, soft and hard, or to the hard bound where
// that is lower (raising it would need a privilege); 0 leaves it.
inline ZOQ_CHILD_PATH long Limit(int resource, std::uint64_t bytes)
{
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = 0;
    if (bytes == 0) {
        return 0;
    }
    long result = Call(SYS_prlimit64, 0, resource, 0, reinterpret_cast<long>(&limit));
    if (result < 0) {
        return result;
    }
    limit.rlim_cur = limit.rlim_max = bytes < limit.rlim_max ? bytes : limit.rlim_max;
    return Call(SYS_prlimit64, 0, resource, reinterpret_cast<long>(&limit), 0);
}

// Enters the control groups whose cgroup.procs files `fds` are open on (-1
// for none): "0" names the process that writes it.
inline ZOQ_CHILD_PATH long EnterGroups(const int fds[2])
{
    static const char kSelf[] = "0";
    for (int i = 0; i < 2; ++i) {
        long written = fds[i] >= 0 ? Call(SYS_write, fds[i], reinterpret_cast<long>(kSelf), 1) : 0;
        if (written < 0) {
            return written;
        }
    }
    return 0;
}

// Takes away every capability for good, then sets no_new_privs: exec gives
// root nothing (SECBIT_NOROOT, locked), no ambient capability can be raised,
// the capabilities held now are dropped, and with no_new_privs neither a
// set-user-ID program nor file capabilities give any back. Without the
// right to set the secure bits (no CAP_SETPCAP) there is no capability to
// take. A few calls, where dropping the bounding set costs one new set of
// credentials per capability.
inline ZOQ_CHILD_PATH long DropCapabilities()
{
    constexpr long kBits =
        SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE | SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED;
    long result = Call(SYS_prctl, PR_SET_SECUREBITS, kBits);
    if (result < 0 && result != -EPERM) {
        return result;
    }
    Call(SYS_prctl, PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2];
    none[0] = none[1] = __user_cap_data_struct{0, 0, 0};
    result = Call(SYS_capset, reinterpret_cast<long>(&header), reinterpret_cast<long>(none));
    return result < 0 ? result : Call(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
}

// Puts the calling thread under the seccomp filter `program`
// (CSyscallFilter), which needs no_new_privs (DropCapabilities) unless the
// caller may administer the system; null loads nothing.
inline ZOQ_CHILD_PATH long LoadFilter(const sock_fprog* program)
{
    if (program == nullptr) {
        return 0;
    }
    return Call(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, reinterpret_cast<long>(program));
}

}  // namespace rawcall

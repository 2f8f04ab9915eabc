// System calls made straight, without the C library, for the children that
// share the scanner's memory (CCloneSpawn's start, CDirectStart's helpers).
// Such a child runs on a stack of its own but with the thread-local storage
// of the scanner thread that started it: the C library's wrappers write
// errno there on failure, and a sanitizer's interceptors keep their state
// there, so a child that runs beside that thread touches neither. Each call
// answers what the kernel answers: the result, or -errno.
//
// ZOQ_CHILD_PATH marks every function such a child runs: no sanitizer
// instrumentation (the sanitizers' runtimes know nothing of a process that
// shares their memory), no stack protector (its canary lies in the
// thread-local storage), and never inlined into instrumented code.
#pragma once

#include <sys/syscall.h>

#include <cerrno>

#define ZOQ_CHILD_PATH __attribute__((no_sanitize("address", "undefined"), noinline, no_stack_protector))

namespace rawcall {

#if defined(__x86_64__)

__attribute__((always_inline, no_sanitize("address", "undefined"))) inline long
Call(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0)
{
    long result;
    register long r10 __asm__("r10") = d;
    register long r8 __asm__("r8") = e;
    register long r9 __asm__("r9") = f;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "0"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                     : "rcx", "r11", "memory");
    return result;
}

// clone(2) into `entry(argument)` on the stack whose top is `stackTop`
// (16-byte aligned), the child ending with entry's result as its exit code;
// `childTid` is the word CLONE_CHILD_CLEARTID clears, `parentTid` where
// CLONE_PIDFD puts the child's process descriptor. Answers the child's pid
// (as the caller's PID namespace numbers it) or -errno.
__attribute__((always_inline, no_sanitize("address", "undefined"))) inline long
Clone(int (*entry)(void*), void* stackTop, unsigned long flags, void* argument, int* childTid, int* parentTid = nullptr)
{
    // The child finds what to call on its new stack, and never comes back
    // into this frame, which belongs to the parent.
    void** stack = static_cast<void**>(stackTop) - 2;
    stack[0] = reinterpret_cast<void*>(entry);
    stack[1] = argument;
    long result;
    register long r10 __asm__("r10") = reinterpret_cast<long>(childTid);
    register long r8 __asm__("r8") = 0;
    __asm__ volatile("syscall\n\t"
                     "testq %%rax, %%rax\n\t"
                     "jnz 1f\n\t"
                     "xorl %%ebp, %%ebp\n\t"
                     "popq %%rax\n\t"
                     "popq %%rdi\n\t"
                     "callq *%%rax\n\t"
                     "movl %%eax, %%edi\n\t"
                     "movl %[exit], %%eax\n\t"
                     "syscall\n\t"
                     "hlt\n"
                     "1:\n\t"
                     : "=a"(result)
                     : "0"(static_cast<long>(SYS_clone)), "D"(flags), "S"(stack), "d"(parentTid), "r"(r10),
                       "r"(r8), [exit] "i"(SYS_exit)
                     : "rcx", "r11", "memory");
    return result;
}

#else

}  // namespace rawcall

#include <sched.h>
#include <unistd.h>

namespace rawcall {

// Elsewhere the C library's wrappers stand in; they touch errno only when a
// call fails.
__attribute__((always_inline)) inline long Call(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0,
                                                long f = 0)
{
    long result = syscall(number, a, b, c, d, e, f);
    return result == -1 ? -errno : result;
}

__attribute__((always_inline)) inline long Clone(int (*entry)(void*), void* stackTop, unsigned long flags,
                                                 void* argument, int* childTid, int* parentTid = nullptr)
{
    long result = clone(entry, stackTop, static_cast<int>(flags), argument, parentTid, nullptr, childTid);
    return result == -1 ? -errno : result;
}

#endif

}  // namespace rawcall

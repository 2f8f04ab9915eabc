#include "scanner/contain/CProcessTree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdint>

#include "scanner/contain/RawSystemCall.h"

namespace {

using rawcall::Call;

struct SProcess {
    pid_t pid;
    pid_t parent;
    bool live;  // neither a zombie nor dead
};

// Enough for every process of a large machine; the pages are touched only
// as far as the table is filled.
constexpr int kCapacity = 1 << 17;
// Pids stay below the kernel's largest pid_max on a 64-bit machine.
constexpr std::uint32_t kPidLimit = 1U << 22;
constexpr size_t kEntriesBytes = 8192;

// One look's memory, mapped whole, so that the caller's stack (a helper's
// small one too) holds none of it.
struct SLook {
    SProcess table[kCapacity];
    std::uint64_t below[kPidLimit / 64];  // a bit per pid: the root and its descendants
    alignas(8) char entries[kEntriesBytes];
};

struct SDirent64 {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

ZOQ_CHILD_PATH bool IsBelow(const SLook& look, pid_t pid)
{
    auto bit = static_cast<std::uint32_t>(pid);
    return bit < kPidLimit && (look.below[bit / 64] >> (bit % 64) & 1) != 0;
}

ZOQ_CHILD_PATH void MarkBelow(SLook* look, pid_t pid)
{
    auto bit = static_cast<std::uint32_t>(pid);
    if (bit < kPidLimit) {
        look->below[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
}

ZOQ_CHILD_PATH bool ParsePid(const char* text, pid_t* pid)
{
    pid_t value = 0;
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9' || value > 100000000) {
            return false;
        }
        value = value * 10 + (*text - '0');
    }
    *pid = value;
    return true;
}

// Reads the state and the parent from /proc/PID/stat: "PID (NAME) S PARENT ...",
// where NAME may hold any byte, so the fields are found after its last ')'.
ZOQ_CHILD_PATH bool ReadProcess(int procFd, const char* name, SProcess* process)
{
    char path[32] = {};
    int length = 0;
    for (; name[length] != '\0' && length < 16; ++length) {
        path[length] = name[length];
    }
    const char suffix[] = "/stat";
    for (int i = 0; suffix[i] != '\0'; ++i) {
        path[length++] = suffix[i];
    }
    long fd = Call(SYS_openat, procFd, reinterpret_cast<long>(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;  // it ended meanwhile
    }
    char text[512];
    long size = Call(SYS_read, fd, reinterpret_cast<long>(text), sizeof text - 1);
    Call(SYS_close, fd);
    if (size <= 0) {
        return false;
    }
    const char* nameEnd = nullptr;
    for (long i = 0; i < size; ++i) {
        if (text[i] == ')') {
            nameEnd = text + i;
        }
    }
    if (nameEnd == nullptr || nameEnd + 4 >= text + size) {
        return false;
    }
    char state = nameEnd[2];
    pid_t parent = 0;
    for (const char* c = nameEnd + 4; c < text + size && *c >= '0' && *c <= '9'; ++c) {
        parent = parent * 10 + (*c - '0');
    }
    process->parent = parent;
    process->live = state != 'Z' && state != 'X' && state != 'x';
    return true;
}

// Every process in /proc; the count, or -1.
ZOQ_CHILD_PATH int Look(SLook* look)
{
    long procFd = Call(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/proc"), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) {
        return -1;
    }
    int count = 0;
    long size;
    while (count < kCapacity &&
           (size = Call(SYS_getdents64, procFd, reinterpret_cast<long>(look->entries), kEntriesBytes)) > 0) {
        for (long at = 0; at < size && count < kCapacity;) {
            auto* entry = reinterpret_cast<SDirent64*>(look->entries + at);
            at += entry->length;
            SProcess process{};
            if (ParsePid(entry->name, &process.pid) && ReadProcess(static_cast<int>(procFd), entry->name, &process)) {
                look->table[count++] = process;
            }
        }
    }
    Call(SYS_close, procFd);
    return count;
}

// Marks the root and, one generation after another, everything below it.
ZOQ_CHILD_PATH void MarkDescendants(SLook* look, int count, pid_t root)
{
    MarkBelow(look, root);
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 0; i < count; ++i) {
            const SProcess& process = look->table[i];
            if (!IsBelow(*look, process.pid) && IsBelow(*look, process.parent)) {
                MarkBelow(look, process.pid);
                grew = true;
            }
        }
    }
}

}  // namespace

ZOQ_CHILD_PATH int CProcessTree::KillDescendants(pid_t root)
{
    long memory =
        Call(SYS_mmap, 0, sizeof(SLook), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory < 0 && memory > -4096) {
        return -1;
    }
    // The raw call answers the mapping's address as a number.
    auto* look = reinterpret_cast<SLook*>(memory);  // NOLINT(performance-no-int-to-ptr)
    int count = Look(look);
    if (count >= 0) {
        MarkDescendants(look, count, root);
    }
    int found = count < 0 ? -1 : 0;
    for (int i = 0; i < count; ++i) {
        const SProcess& process = look->table[i];
        if (process.live && process.pid != root && IsBelow(*look, process.pid)) {
            Call(SYS_kill, process.pid, SIGKILL);
            ++found;
        }
    }
    Call(SYS_munmap, memory, sizeof(SLook));
    return found;
}

ZOQ_CHILD_PATH bool CProcessTree::KillAllDescendants(pid_t root)
{
    for (int round = 0; round < 2000; ++round) {
        int found = KillDescendants(root);
        if (found <= 0) {
            return found == 0;
        }
        timespec pause{0, 1000000};
        Call(SYS_nanosleep, reinterpret_cast<long>(&pause), 0);
    }
    return false;
}

ZOQ_CHILD_PATH void CProcessTree::EndOwnDescendants()
{
    std::uint64_t childEnded = std::uint64_t(1) << (SIGCHLD - 1);
    for (;;) {
        long reaped;
        while ((reaped = Call(SYS_wait4, -1, 0, WNOHANG | __WALL, 0)) > 0) {
        }
        if (reaped == -ECHILD) {
            return;
        }
        KillDescendants(static_cast<pid_t>(Call(SYS_getpid)));
        timespec pause{0, 1000000};
        Call(SYS_rt_sigtimedwait, reinterpret_cast<long>(&childEnded), 0, reinterpret_cast<long>(&pause),
             sizeof childEnded);
    }
}

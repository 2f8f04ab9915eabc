#include "scanner/contain/CProcessTree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

struct SProcess {
    pid_t pid;
    pid_t parent;
    bool live;   // neither a zombie nor dead
    bool below;  // a descendant of the root, or the root
};

// Enough for every process of a large machine; the pages are touched only
// as far as the table is filled.
constexpr int kCapacity = 1 << 17;

struct SDirent64 {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

bool ParsePid(const char* text, pid_t* pid)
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
bool ReadProcess(int procFd, const char* name, SProcess* process)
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
    int fd = openat(procFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;  // it ended meanwhile
    }
    char text[512];
    ssize_t size = read(fd, text, sizeof text - 1);
    close(fd);
    if (size <= 0) {
        return false;
    }
    const char* nameEnd = nullptr;
    for (ssize_t i = 0; i < size; ++i) {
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
    process->below = false;
    return true;
}

// Every process in /proc, sorted by pid; the count, or -1.
int Look(SProcess* table)
{
    int procFd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) {
        return -1;
    }
    int count = 0;
    alignas(8) char entries[8192];
    long size;
    while (count < kCapacity && (size = syscall(SYS_getdents64, procFd, entries, sizeof entries)) > 0) {
        for (long at = 0; at < size && count < kCapacity;) {
            auto* entry = reinterpret_cast<SDirent64*>(entries + at);
            at += entry->length;
            SProcess process{};
            if (ParsePid(entry->name, &process.pid) && ReadProcess(procFd, entry->name, &process)) {
                table[count++] = process;
            }
        }
    }
    close(procFd);
    std::sort(table, table + count, [](const SProcess& a, const SProcess& b) { return a.pid < b.pid; });
    return count;
}

SProcess* Find(SProcess* table, int count, pid_t pid)
{
    SProcess* end = table + count;
    SProcess* found =
        std::lower_bound(table, end, pid, [](const SProcess& process, pid_t value) { return process.pid < value; });
    return found != end && found->pid == pid ? found : nullptr;
}

// Marks the root and, one generation after another, everything below it.
void MarkBelow(SProcess* table, int count, pid_t root)
{
    if (SProcess* top = Find(table, count, root)) {
        top->below = true;
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 0; i < count; ++i) {
            SProcess* parent = table[i].below ? nullptr : Find(table, count, table[i].parent);
            if (parent != nullptr && parent->below) {
                table[i].below = true;
                grew = true;
            }
        }
    }
}

}  // namespace

int CProcessTree::KillDescendants(pid_t root)
{
    size_t bytes = sizeof(SProcess) * kCapacity;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        return -1;
    }
    auto* table = static_cast<SProcess*>(memory);
    int count = Look(table);
    if (count >= 0) {
        MarkBelow(table, count, root);
    }
    int found = count < 0 ? -1 : 0;
    for (int i = 0; i < count; ++i) {
        if (table[i].below && table[i].live && table[i].pid != root) {
            kill(table[i].pid, SIGKILL);
            ++found;
        }
    }
    munmap(memory, bytes);
    return found;
}

bool CProcessTree::KillAllDescendants(pid_t root)
{
    for (int round = 0; round < 2000; ++round) {
        int found = KillDescendants(root);
        if (found <= 0) {
            return found == 0;
        }
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

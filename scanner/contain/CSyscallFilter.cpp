#include "scanner/contain/CSyscallFilter.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The calls refused whatever their arguments.
const int kRefused[] = {SCMP_SYS(add_key), SCMP_SYS(request_key), SCMP_SYS(keyctl), SCMP_SYS(io_uring_setup)};

// The filter's rules in `context`; answers 0 or -errno.
int AddRules(scmp_filter_ctx context)
{
    // The kernel reads the domain as an int: the upper half of the
    // register must not hide AF_UNIX from the comparison.
    int result = seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(socket), 1,
                                  SCMP_A0(SCMP_CMP_MASKED_EQ, 0xffffffffU, AF_UNIX));
    // A datagram end of a pair may still send to any address; a stream
    // pair's ends reach only each other. AF_UNIX takes SOCK_RAW as datagrams.
    for (int type : {SOCK_DGRAM, SOCK_RAW, SOCK_SEQPACKET}) {
        result = result < 0 ? result
                            : seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(socketpair), 2,
                                               SCMP_A0(SCMP_CMP_MASKED_EQ, 0xffffffffU, AF_UNIX),
                                               SCMP_A1(SCMP_CMP_MASKED_EQ, 0xfU, static_cast<unsigned>(type)));
    }
    for (int call : kRefused) {
        result = result < 0 ? result : seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), call, 0);
    }
    // A call of another ABI is ended, not let through unfiltered.
    return result < 0 ? result : seccomp_attr_set(context, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
}

// Reads the whole of `fd` from its start into `instructions`.
bool ReadBack(int fd, std::vector<sock_filter>* instructions)
{
    off_t size = lseek(fd, 0, SEEK_END);
    if (size <= 0 || size % static_cast<off_t>(sizeof(sock_filter)) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        errno = size < 0 ? errno : EPROTO;
        return false;
    }
    instructions->resize(static_cast<size_t>(size) / sizeof(sock_filter));
    char* into = reinterpret_cast<char*>(instructions->data());
    for (off_t done = 0; done < size;) {
        ssize_t got = pread(fd, into + done, static_cast<size_t>(size - done), done);
        if (got <= 0) {
            errno = got < 0 ? errno : EPROTO;
            return false;
        }
        done += got;
    }
    return true;
}

}  // namespace

bool CSyscallFilter::Build(std::string* error)
{
    instructions.clear();
    program = sock_fprog{};
    scmp_filter_ctx context = seccomp_init(SCMP_ACT_ALLOW);
    if (context == nullptr) {
        *error = "cannot make the probes' system call filter";
        return false;
    }
    int result = AddRules(context);
    // libseccomp writes the program to a descriptor; a file in memory gives
    // it back.
    int fd = result < 0 ? -1 : memfd_create("zoqiscan-filter", MFD_CLOEXEC);
    if (result >= 0 && fd < 0) {
        result = -errno;
    }
    result = result < 0 ? result : seccomp_export_bpf(context, fd);
    if (result >= 0 && !ReadBack(fd, &instructions)) {
        result = -errno;
    }
    if (fd >= 0) {
        close(fd);
    }
    seccomp_release(context);
    if (result < 0) {
        instructions.clear();
        *error = std::string("cannot make the probes' system call filter: ") + strerror(-result);
        return false;
    }
    program.len = static_cast<unsigned short>(instructions.size());
    program.filter = instructions.data();
    return true;
}

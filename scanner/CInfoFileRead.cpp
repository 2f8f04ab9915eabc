#include "scanner/CInfoFileRead.h"

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <fmt/core.h>

namespace {

// Where the files are kept: above the descriptors a probe's start places.
constexpr int kHighFd = 10;

// The times Create gives a new file: no writer leaves them, as opening a
// file to write it (truncating it) or writing it sets them to the present.
constexpr timespec kUnwritten{0, 0};

// What a file of `mode` is, in the words of the error.
const char* KindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a FIFO";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFSOCK:
        return "a socket";
    default:
        return "not a regular file";
    }
}

// Reads exactly `size` bytes, and checks that nothing follows them; answers
// the reason when that fails, or an empty string.
std::string ReadExactly(int fd, std::size_t size, std::string* text, std::string_view name)
{
    text->resize(size);
    std::size_t done = 0;
    for (;;) {
        char more;
        char* into = done < size ? text->data() + done : &more;
        ssize_t n = read(fd, into, done < size ? size - done : 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fmt::format("cannot read the {}: {}", name, strerror(errno));
        }
        if (n == 0 || done >= size) {
            return n == 0 && done == size ? std::string() : fmt::format("the {} changed while it was read", name);
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

int CInfoFileRead::Create(std::string_view name, std::string* error)
{
    const std::string label = "zoqiscan-" + std::string(name);
    const int made = memfd_create(label.c_str(), MFD_CLOEXEC);
    const int fd = made < 0 ? -1 : fcntl(made, F_DUPFD_CLOEXEC, kHighFd);
    const int why = errno;
    const timespec times[2] = {kUnwritten, kUnwritten};
    const bool marked = fd >= 0 && futimens(fd, times) == 0;
    if (made >= 0) {
        close(made);
    }
    if (!marked) {
        *error = fmt::format("cannot make a file for the probe's {}: {}", name, strerror(fd < 0 ? why : errno));
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

CInfoFileRead::EOutcome CInfoFileRead::Read(int fd, std::uintmax_t limitBytes, std::string* text, std::string* error,
                                            std::string_view name)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        *error = fmt::format("cannot read the {}: {}", name, strerror(errno));
        return EOutcome::Refused;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = fmt::format("the {} is {}, not a regular file", name, KindOf(status.st_mode));
        return EOutcome::Refused;
    }
    // The probe shared the descriptor's offset, and may have moved it.
    if (lseek(fd, 0, SEEK_SET) != 0) {
        *error = fmt::format("cannot read the {}: {}", name, strerror(errno));
        return EOutcome::Refused;
    }
    if (status.st_size == 0 && status.st_mtim.tv_sec == kUnwritten.tv_sec &&
        status.st_mtim.tv_nsec == kUnwritten.tv_nsec) {
        return EOutcome::Missing;
    }
    auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > limitBytes) {
        *error = fmt::format("the {} holds {} bytes, more than the {} MiB a scan reads", name, size, limitBytes >> 20);
        return EOutcome::Refused;
    }
    *error = ReadExactly(fd, static_cast<std::size_t>(size), text, name);
    return error->empty() ? EOutcome::Read : EOutcome::Refused;
}

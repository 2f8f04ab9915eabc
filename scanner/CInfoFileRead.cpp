#include "scanner/CInfoFileRead.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/core.h>

namespace {

// Closes the descriptor however the read ends, an exception included.
class CDescriptor {
public:
    explicit CDescriptor(int fd) : fd(fd) {}
    ~CDescriptor()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Fd() const { return fd; }

private:
    int fd;
};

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

CInfoFileRead::EOutcome CInfoFileRead::Read(const std::filesystem::path& file, std::uintmax_t limitBytes,
                                            std::string* text, std::string* error, std::string_view name)
{
    CDescriptor in(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (in.Fd() < 0 && errno == ENOENT) {
        return EOutcome::Missing;
    }
    if (in.Fd() < 0) {
        *error = errno == ELOOP ? fmt::format("the {} is a link, which the scan does not follow", name)
                                : fmt::format("cannot open the {}: {}", name, strerror(errno));
        return EOutcome::Refused;
    }
    struct stat status {};
    if (fstat(in.Fd(), &status) != 0) {
        *error = fmt::format("cannot read the {}: {}", name, strerror(errno));
        return EOutcome::Refused;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = fmt::format("the {} is {}, not a regular file", name, KindOf(status.st_mode));
        return EOutcome::Refused;
    }
    auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > limitBytes) {
        *error = fmt::format("the {} holds {} bytes, more than the {} MiB a scan reads", name, size, limitBytes >> 20);
        return EOutcome::Refused;
    }
    *error = ReadExactly(in.Fd(), static_cast<std::size_t>(size), text, name);
    return error->empty() ? EOutcome::Read : EOutcome::Refused;
}

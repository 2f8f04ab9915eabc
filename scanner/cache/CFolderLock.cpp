/*
 * Takes an advisory lock on a folder by polling: each try returns at once, and between tries the
 * caller's CBoundedWait decides whether to go on.
 */
#include "scanner/cache/CFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CFolderLock::~CFolderLock()
{
    if (descriptor >= 0) {
        // The lock belongs to the open file description, so closing its last descriptor releases
        // it without an explicit unlock.
        close(descriptor);
    }
}

bool CFolderLock::Acquire(const std::filesystem::path& folder, CBoundedWait* wait, std::string* error)
{
    descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        *error = "cannot open " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    wait->Restart();
    while (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        // EWOULDBLOCK means another holder, EINTR a signal; both lead to another try.
        if (why != EWOULDBLOCK && why != EINTR) {
            *error = "cannot lock " + folder.string() + ": " + std::strerror(why);
            return false;
        }
        if (!wait->Again()) {
            *error = "cannot lock " + folder.string() +
                     (wait->WasInterrupted() ? ": interrupted" : ": another scanner held it too long");
            return false;
        }
    }
    return true;
}

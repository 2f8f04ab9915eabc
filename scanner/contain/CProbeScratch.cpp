#include "scanner/contain/CProbeScratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsPrivateFolder(const std::string& name)
{
    for (const char* kept : CProbeScratch::kPrivateFolders) {
        if (name == kept) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> NamesIn(int folderFd)
{
    std::vector<std::string> names;
    int listed = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
    if (listing == nullptr && listed >= 0) {
        close(listed);
    }
    while (dirent* entry = listing != nullptr ? readdir(listing) : nullptr) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            names.push_back(entry->d_name);
        }
    }
    if (listing != nullptr) {
        closedir(listing);
    }
    return names;
}

// A folder in `parentFd`, opened without following a link; one the probe
// made unreadable is given back to its owner first.
int OpenFolder(int parentFd, const char* name)
{
    int fd = openat(parentFd, name, kFolderFlags);
    if (fd < 0 && errno == EACCES && fchmodat(parentFd, name, 0700, 0) == 0) {
        fd = openat(parentFd, name, kFolderFlags);
    }
    return fd;
}

// Removes everything in the folder open as `folderFd`, but, with `keep`,
// the private folders, which are emptied; false where something stays.
bool EmptyAt(int folderFd, bool keep)
{
    fchmod(folderFd, 0700);  // a plug-in may have taken its write permission
    bool emptied = true;
    for (const std::string& name : NamesIn(folderFd)) {
        struct stat about {};
        if (fstatat(folderFd, name.c_str(), &about, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(about.st_mode)) {
            emptied = unlinkat(folderFd, name.c_str(), 0) == 0 && emptied;
            continue;
        }
        int fd = OpenFolder(folderFd, name.c_str());
        emptied = fd >= 0 && EmptyAt(fd, false) && emptied;
        if (fd >= 0) {
            close(fd);
        }
        if (!keep || !IsPrivateFolder(name)) {
            emptied = unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && emptied;
        }
    }
    return emptied;
}

}  // namespace

CProbeScratch::CProbeScratch(fs::path folder) : folder(std::move(folder))
{
    if (Empty() || mkdir(this->folder.c_str(), 0700) == 0) {
        return;
    }
    int failure = errno;
    if (failure == EEXIST) {
        Remove();
        failure = mkdir(this->folder.c_str(), 0700) == 0 ? 0 : errno;
    }
    if (failure != 0) {
        error = "cannot make the probe's scratch folder " + this->folder.string() + ": " + strerror(failure);
    }
}

CProbeScratch::~CProbeScratch()
{
    if (!Empty()) {
        Remove();
    }
}

// Empties the folder where it is one (not a link to one); false where it is
// not there, is something else, or could not be emptied.
bool CProbeScratch::Empty() const
{
    int fd = open(folder.c_str(), kFolderFlags);
    if (fd < 0) {
        return false;
    }
    bool emptied = EmptyAt(fd, true);
    close(fd);
    return emptied;
}

// Removes the folder with everything in it, or whatever took its place (a
// link is removed, not followed).
void CProbeScratch::Remove() const
{
    std::error_code failure;
    if (fs::remove_all(folder, failure) != static_cast<std::uintmax_t>(-1) && !failure) {
        return;
    }
    // A plug-in may have taken the write permission from a folder of its
    // own: given back (links are not followed), everything goes.
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::error_code walking;
    for (auto it = fs::recursive_directory_iterator(folder, walking); !walking && it != fs::end(it);
         it.increment(walking)) {
        if (it->symlink_status(ignored).type() == fs::file_type::directory) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(folder, ignored);
}

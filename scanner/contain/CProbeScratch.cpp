#include "scanner/contain/CProbeScratch.h"

#include <string.h>
#include <sys/stat.h>

#include <cerrno>

namespace fs = std::filesystem;

CProbeScratch::CProbeScratch(fs::path folder) : folder(std::move(folder))
{
    if (mkdir(this->folder.c_str(), 0700) == 0) {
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
    Remove();
}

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

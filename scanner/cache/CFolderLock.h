// An exclusive lock on a folder between the processes that take it (an
// advisory lock on the folder itself, so that no file in it is opened for
// it), released with the object. Scanners hold it while one of them replaces
// a cache file in that folder, so that two never replace it one after the
// other. Owned and used by one thread.
#pragma once

#include <filesystem>
#include <string>

#include "scanner/cache/CBoundedWait.h"

class CFolderLock {
public:
    CFolderLock() = default;
    ~CFolderLock();
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    // Takes the lock on `folder`, waiting for another holder as `wait`
    // allows. False, with `error` naming the folder, when the folder cannot
    // be opened or the wait ended first.
    bool Acquire(const std::filesystem::path& folder, CBoundedWait* wait, std::string* error);

private:
    int descriptor = -1;
};

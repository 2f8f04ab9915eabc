/*
 * Builds each fingerprint in a local value and copies it out only on success, so a failed Take
 * leaves the caller's fingerprint untouched.
 */
#include "scanner/find/SFileFingerprint.h"

#include <algorithm>
#include <chrono>

namespace fs = std::filesystem;

namespace {

int64_t Nanoseconds(fs::file_time_type time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

bool SFileFingerprint::Take(const fs::path& path, SFileFingerprint* fingerprint)
{
    std::error_code failure;
    SFileFingerprint print;
    print.modified = Nanoseconds(fs::last_write_time(path, failure));
    if (failure) {
        return false;
    }
    if (!fs::is_directory(path, failure)) {
        print.size = fs::file_size(path, failure);
        if (failure) {
            return false;
        }
        *fingerprint = print;
        return true;
    }
    // Links to folders are not descended into, so a link loop cannot trap the walk.
    for (fs::recursive_directory_iterator it(path, failure), end; !failure && it != end; it.increment(failure)) {
        std::error_code itemFailure;
        // An unreadable time comes back as the smallest one, so the maximum stands.
        print.modified = std::max(print.modified, Nanoseconds(it->last_write_time(itemFailure)));
        if (it->is_regular_file(itemFailure)) {
            print.size += it->file_size(itemFailure);
        }
    }
    // A failed step also ends the loop; without this check a partial sum would pass for the whole
    // bundle.
    if (failure) {
        return false;
    }
    *fingerprint = print;
    return true;
}

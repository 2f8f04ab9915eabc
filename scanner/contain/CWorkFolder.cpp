/*
 * Makes the scan's work folder under a random name and deletes it with its contents.
 */
#include "scanner/contain/CWorkFolder.h"

#include <unistd.h>

#include <random>

#include <fmt/core.h>

#include "scanner/contain/CNamespaceSetup.h"

namespace fs = std::filesystem;

namespace {

// The system's other temporary folder, which the probes see as it is.
constexpr const char* kBesideTheirs = "/var/tmp";

}  // namespace

bool CWorkFolder::Create(std::string* error, bool forIsolation)
{
    std::error_code failure;
    fs::path base = fs::temp_directory_path(failure);
    if (failure) {
        base = "/tmp";
    }
    // Making an entry in a folder takes both write and search permission, so without both the base
    // stays as it was.
    if (forIsolation && CNamespaceSetup::UnderPrivateFolder(base.string()) && access(kBesideTheirs, W_OK | X_OK) == 0) {
        base = kBesideTheirs;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / fmt::format("zoqiscan-{:08x}", random());
        // For a folder that already exists this answers false, so a taken name is not adopted and
        // another is drawn.
        if (fs::create_directory(candidate, failure)) {
            fs::permissions(candidate, fs::perms::owner_all, failure);
            path = candidate;
            return true;
        }
    }
    *error = "cannot make a work folder in " + base.string();
    return false;
}

void CWorkFolder::Remove()
{
    if (!path.empty()) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        // The cleared path makes a second call, such as the destructor's, do nothing.
        path.clear();
    }
}

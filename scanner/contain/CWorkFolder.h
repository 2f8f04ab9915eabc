// A private folder for the probes' info files, removed with everything in
// it when the scan ends. For isolated probes it is kept out of the folders
// their private ones cover (/tmp, /dev/shm, /run/user): there the scan's
// prepared mount namespace would have to show it beneath the private /tmp,
// which every probe may write, and so every probe's scratch folder to every
// other (see CProbeLauncher).
#pragma once

#include <filesystem>
#include <string>

class CWorkFolder {
public:
    CWorkFolder() = default;
    ~CWorkFolder() { Remove(); }
    CWorkFolder(const CWorkFolder&) = delete;
    CWorkFolder& operator=(const CWorkFolder&) = delete;

    // Makes a new folder, readable by its owner only, in the system's
    // temporary folder; `forIsolation`, where that lies in a folder the
    // probes' private ones cover, in /var/tmp where it can. Called by the
    // scan's own thread before the first probe. False, with `error` set,
    // when none can be made.
    bool Create(std::string* error, bool forIsolation = false);

    // Removes the folder now (the destructor does it otherwise); for a scan
    // that ends by a signal, which runs no destructor.
    void Remove();

    // The folder; empty before Create and after Remove.
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

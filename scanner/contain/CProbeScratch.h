// The scratch folder of one probe: made empty before the probe starts, so
// that nothing an earlier probe left there (a link at the info file's path,
// say) reaches this one, and removed with everything in it when the probe
// has ended. With isolation it is the only place the probe can write; its
// info file lies in it.
// Threads: [probe threads], one object each.
#pragma once

#include <filesystem>
#include <string>

class CProbeScratch {
public:
    // Makes `folder` (its parent must exist), readable by its owner only,
    // removing whatever was there. Called by a probe thread before the
    // probe starts; Made() tells whether it worked, Error() why not.
    explicit CProbeScratch(std::filesystem::path folder);
    // Removes the folder with everything in it, also what the probe made
    // unwritable. Called once the probe and all it started have ended.
    ~CProbeScratch();
    CProbeScratch(const CProbeScratch&) = delete;
    CProbeScratch& operator=(const CProbeScratch&) = delete;

    bool Made() const { return error.empty(); }
    const std::string& Error() const { return error; }
    const std::filesystem::path& Path() const { return folder; }

private:
    void Remove() const;

    std::filesystem::path folder;
    std::string error;
};

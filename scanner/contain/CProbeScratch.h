// The scratch folder of one worker's probes, one probe at a time: made empty
// before each probe starts, so that nothing an earlier probe left there (a
// link at a path the probe writes, say) reaches this one, and emptied again
// when the probe has ended; the folder itself stays for the worker's next
// probe, and goes with the scan's work folder. Only the private HOME and
// TMPDIR folders an isolated probe is given in it (kPrivateFolders) are kept,
// emptied and owned by their owner alone: making and removing folders costs
// a disk's file system more than emptying them. The folder is emptied
// through descriptors that follow no link, so that a link a probe puts in
// place of a folder leads nowhere. With isolation it is the only place the
// probe can write. Threads: [probe threads], one object each.
#pragma once

#include <filesystem>
#include <string>

class CProbeScratch {
public:
    // The folders of an isolated probe's private HOME and TMPDIR.
    static constexpr const char* kPrivateFolders[] = {"home", "tmp"};

    // Makes `folder` (its parent must exist), readable by its owner only, or
    // empties it where it is there. Called by a probe thread before the probe
    // starts; Made() tells whether it worked, Error() why not.
    explicit CProbeScratch(std::filesystem::path folder);
    // Empties the folder, also of what the probe made unwritable. Called
    // once the probe and all it started have ended.
    ~CProbeScratch();
    CProbeScratch(const CProbeScratch&) = delete;
    CProbeScratch& operator=(const CProbeScratch&) = delete;

    bool Made() const { return error.empty(); }
    const std::string& Error() const { return error; }
    const std::filesystem::path& Path() const { return folder; }

private:
    bool Empty() const;
    void Remove() const;

    std::filesystem::path folder;
    std::string error;
};

// One probe's control group, which holds the probe and everything it starts:
// their memory together (shared memory included) under the scan's memory
// limit, their number of processes, and the count of the times the limit
// was reached. CScanGroup::MakeProbe makes it or hands on one that an
// earlier probe gave back (CScanGroup::GiveBack: emptied, see Clear and
// Renew); the probe's first process enters it before its exec
// (CProbeLauncher::Start writes "0" to the descriptors of EntryFds in the
// child's raw steps), and every process it starts is born in it. Owned by
// the thread that runs the probe; moved, not copied. Remove (also on
// destruction) ends whatever is still in it and removes it; a group that
// cannot be removed at once is left for the next scan's CScanGroup::Open.
#pragma once

#include <cstdint>
#include <string>

class CProbeGroup {
public:
    // How the group is kept: in the unified hierarchy (one folder), or in
    // the v1 memory hierarchy with a folder in the v1 pids one where it can
    // be had.
    enum class EHierarchy {
        Unified,
        Separate
    };

    CProbeGroup() = default;
    CProbeGroup(EHierarchy hierarchy, const std::string& memoryFolder, const std::string& pidsFolder);
    ~CProbeGroup();
    CProbeGroup(CProbeGroup&& other) noexcept;
    CProbeGroup& operator=(CProbeGroup&& other) noexcept;
    CProbeGroup(const CProbeGroup&) = delete;
    CProbeGroup& operator=(const CProbeGroup&) = delete;

    // Whether there is a group (else the probe is held by its data limit only).
    bool Holds() const { return !folders[0].empty(); }

    // Opens the files through which a process enters the group; false with
    // `error` where they cannot be opened (nothing is then held).
    bool OpenEntries(std::string* error);
    // The descriptors a process writes "0" to in order to enter the group
    // (close-on-exec), -1 where unused; two of them.
    const int* EntryFds() const { return entries; }

    // Whether the group's own event counts tell that its memory reached the
    // limit since it was made or renewed: the unified hierarchy's
    // memory.events (max, oom, oom_kill), v1's memory.failcnt and
    // memory.oom_control (oom_kill, and under_oom while it lasts).
    bool ReachedLimit() const;

    // Ends every process still in the group and waits until none is left;
    // false where some stay (the group must then not hold another probe).
    bool Clear();
    // Readies an emptied group for the next probe: false where what the
    // earlier probes left charged to it (files in memory, page cache, kernel
    // objects) reaches a sixteenth of `limitBytes`, which would count
    // against the next one (the group is then to be removed); else the
    // event counts as they stand become those ReachedLimit counts from.
    bool Renew(std::uint64_t limitBytes);

    // Ends every process still in the group and removes its folders.
    void Remove();

    // Ends every process in the group folder `folder` and removes it, waiting
    // a little for the processes to leave; false where it is still there.
    static bool RemoveFolder(const std::string& folder, EHierarchy hierarchy);

private:
    // The counts of limit events, as the group's files tell them.
    struct SEvents {
        std::uint64_t counts[3] = {0, 0, 0};
        bool underOom = false;
    };

    void CloseEntries();
    SEvents ReadEvents() const;

    EHierarchy hierarchy = EHierarchy::Unified;
    std::string folders[2];  // the memory (or unified) folder, and the v1 pids one or empty
    int entries[2] = {-1, -1};
    SEvents baseline;  // the counts when the group was renewed (none when made)
};

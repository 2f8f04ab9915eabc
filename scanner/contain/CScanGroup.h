// The scan's control group, in which each probe gets a group of its own
// (CProbeGroup) that bounds the memory of the probe and of everything it
// starts together, shared memory included, and their number of processes.
// Where it is made:
// - in the unified hierarchy, below the nearest group above the scanner's
//   own (or its own, the root) that hands the memory controller to its
//   children and lets the scanner make groups and move processes there (as
//   root; the user's delegated part of the tree); each probe's group has
//   memory.max, no swap, memory.oom.group (the whole probe ends when the
//   kernel must end any of it) and pids.max;
// - else in the v1 memory hierarchy below the scanner's own group, with a
//   group in the v1 pids hierarchy beside it where that can be had; each
//   probe's has memory.limit_in_bytes (and the same with swap) and
//   pids.max. The kernel then ends the largest process of a probe at the
//   limit, not all of it.
// A probe's group is kept for the next probe once the probe has ended
// (GiveBack), so that each worker's probes reuse one group instead of
// making and removing one each: the kernel makes and removes groups under
// one lock for the whole system, which many workers at once wait on.
// Open removes what scans that were killed left of their groups beside the
// new one; Close removes the scan's group with the groups kept, once every
// probe has given its group back.
// Threads: [scan thread] Open, Close; [probe threads] MakeProbe, GiveBack; [any thread] OwnMemoryLimitBytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "scanner/contain/CProbeGroup.h"

class CScanGroup {
public:
    // The most processes (threads included) one probe may have at once.
    static constexpr unsigned kProbeProcesses = 1024;

    CScanGroup() = default;
    ~CScanGroup();
    CScanGroup(const CScanGroup&) = delete;
    CScanGroup& operator=(const CScanGroup&) = delete;

    // Makes the scan's group, whose probes' groups each hold
    // `memoryLimitBytes`; false with `why` where no group can be had (the
    // probes are then bounded by their data limit only). A second call
    // starts over.
    bool Open(std::uint64_t memoryLimitBytes, std::string* why);
    // Removes the scan's group; after every probe's group is gone.
    void Close();

    bool Holds() const { return !memoryFolder.empty(); }
    // The scan's group (in the memory hierarchy), or empty.
    const std::string& Folder() const { return memoryFolder; }

    // A group for one probe, its entries open: one given back by an earlier
    // probe and renewed (CProbeGroup::Renew), else a new one; one that does
    // not Hold with `error` where none can be had. After Open, several at
    // once.
    CProbeGroup MakeProbe(std::string* error) const;
    // Takes back the group of a probe that has been reaped, for a later
    // MakeProbe: ends what is left in it (CProbeGroup::Clear), or removes it
    // where that cannot be done. After Open, several at once.
    void GiveBack(CProbeGroup&& group) const;

    // The memory limit of the group the scanner itself runs in (the lowest
    // of it and the groups above it), in bytes; 0 for none.
    static std::uint64_t OwnMemoryLimitBytes();

private:
    bool OpenUnified(std::string* why);
    bool OpenSeparate(std::string* why);
    bool MakeScanFolder(const std::string& parent, std::string* folder, std::string* why);
    bool SetLimits(const std::string& memory, const std::string& pids, std::string* error) const;
    CProbeGroup TakeKept() const;
    CProbeGroup MakeNew(std::string* error) const;

    CProbeGroup::EHierarchy hierarchy = CProbeGroup::EHierarchy::Unified;
    std::string memoryFolder;  // the scan's group (unified or v1 memory), or empty
    std::string pidsFolder;    // the scan's group in the v1 pids hierarchy, or empty
    bool unifiedPids = false;  // the unified group hands the pids controller down too
    std::uint64_t limitBytes = 0;
    mutable std::atomic<unsigned> next{0};
    mutable std::mutex keptLock;
    mutable std::vector<CProbeGroup> kept;  // emptied groups for the next probes
};

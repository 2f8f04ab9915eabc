// The scan's control group: what a scan that was killed left of its groups
// is removed by the next scan, and a scan's group goes with it; a probe's
// group given back is emptied and counts the next probe's limit afresh; the
// default memory limit follows the group the scanner runs in.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scanner/contain/CProbeLauncher.h"
#include "scanner/contain/CScanGroup.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kLimit = std::uint64_t(64) << 20;

// Makes a scan's group and one probe's group in a child, which then dies
// without removing them; answers the probe's group, or empty with `why`.
std::string LeaveGroupsOfAKilledScan(std::string* why)
{
    int line[2];
    if (pipe(line) != 0) {
        return std::string();
    }
    pid_t child = fork();
    if (child == 0) {
        CScanGroup scan;
        CProbeGroup probe;
        std::string text;
        std::string error;
        if (!scan.Open(kLimit, &text)) {
            text = "-" + text;
        } else if (probe = scan.MakeProbe(&error); probe.Holds()) {
            text = scan.Folder() + "/probe-0";
        } else {
            text = "-" + error;
        }
        if (write(line[1], text.data(), text.size()) < 0) {
            _exit(1);
        }
        raise(SIGKILL);
    }
    close(line[1]);
    std::string text;
    char block[512];
    for (ssize_t size; (size = read(line[0], block, sizeof block)) > 0;) {
        text.append(block, static_cast<size_t>(size));
    }
    close(line[0]);
    waitpid(child, nullptr, 0);
    if (text.empty() || text[0] == '-') {
        *why = text.empty() ? "the child told nothing" : text.substr(1);
        return std::string();
    }
    return text;
}

TEST(ScanGroup, TheNextScanRemovesWhatAKilledOneLeftAndItsOwnGroupGoesWithIt)
{
    std::string why;
    std::string left = LeaveGroupsOfAKilledScan(&why);
    if (left.empty()) {
        GTEST_SKIP() << "no control group for the probes here: " << why;
    }
    ASSERT_TRUE(fs::exists(left));
    std::string own;
    {
        CScanGroup next;
        ASSERT_TRUE(next.Open(kLimit, &why)) << why;
        EXPECT_FALSE(fs::exists(left));
        EXPECT_FALSE(fs::exists(fs::path(left).parent_path()));
        std::string error;
        CProbeGroup probe = next.MakeProbe(&error);
        ASSERT_TRUE(probe.Holds()) << error;
        EXPECT_FALSE(probe.ReachedLimit());
        own = next.Folder();
        EXPECT_TRUE(fs::exists(own));
    }
    EXPECT_FALSE(fs::exists(own));
}

// In the probe's group, a process that leaves a child of a session of its
// own behind and then touches four times the limit; answers the child's pid
// (it comes back to this process, a subreaper), or -1.
pid_t OverrunLimitLeavingAChild(const CProbeGroup& group)
{
    int line[2];
    if (pipe(line) != 0) {
        return -1;
    }
    pid_t hog = fork();
    if (hog == 0) {
        for (int i = 0; i < 2; ++i) {
            if (group.EntryFds()[i] >= 0 && write(group.EntryFds()[i], "0", 1) != 1) {
                _exit(1);
            }
        }
        pid_t left = fork();
        if (left == 0) {
            setsid();
            pause();
            _exit(0);
        }
        if (write(line[1], &left, sizeof left) != sizeof left) {
            _exit(1);
        }
        size_t size = 4 * kLimit;
        char* memory =
            static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        for (size_t at = 0; memory != MAP_FAILED && at < size; at += 4096) {
            memory[at] = 1;
        }
        _exit(0);
    }
    close(line[1]);
    pid_t left = -1;
    if (read(line[0], &left, sizeof left) != sizeof left) {
        left = -1;
    }
    close(line[0]);
    waitpid(hog, nullptr, 0);
    return left;
}

TEST(ScanGroup, AGroupGivenBackIsEmptiedAndCountsTheNextProbesLimitAfresh)
{
    CScanGroup scan;
    std::string why;
    if (!scan.Open(kLimit, &why)) {
        GTEST_SKIP() << "no control group for the probes here: " << why;
    }
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    CProbeGroup group = scan.MakeProbe(&why);
    ASSERT_TRUE(group.Holds()) << why;
    pid_t left = OverrunLimitLeavingAChild(group);
    ASSERT_GT(left, 0);
    EXPECT_TRUE(group.ReachedLimit());
    scan.GiveBack(std::move(group));
    int status = 0;
    EXPECT_EQ(waitpid(left, &status, WNOHANG), left) << "the child left in the group still runs";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    CProbeGroup next = scan.MakeProbe(&why);
    ASSERT_TRUE(next.Holds()) << why;
    EXPECT_FALSE(next.ReachedLimit());
    int folders = 0;
    for (const auto& entry : fs::directory_iterator(scan.Folder())) {
        folders += entry.is_directory() && entry.path().filename().string().rfind("probe-", 0) == 0;
    }
    EXPECT_EQ(folders, 1) << "the group given back is the one taken again";
}

// A scanner that runs in a group of 1 GiB shares that among its jobs, not
// the machine's memory.
TEST(ScanGroup, TheDefaultMemoryLimitFollowsTheScannersOwnGroup)
{
    if (CProbeLauncher::kSanitizedBuild) {
        GTEST_SKIP() << "a sanitizer build sets no memory limit";
    }
    CScanGroup scan;
    std::string why;
    if (!scan.Open(std::uint64_t(1) << 30, &why)) {
        GTEST_SKIP() << "no control group for the probes here: " << why;
    }
    CProbeGroup group = scan.MakeProbe(&why);
    ASSERT_TRUE(group.Holds()) << why;
    int line[2];
    ASSERT_EQ(pipe(line), 0);
    pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < 2; ++i) {
            if (group.EntryFds()[i] >= 0 && write(group.EntryFds()[i], "0", 1) != 1) {
                _exit(1);
            }
        }
        std::uint64_t limits[2] = {CProbeLauncher::DefaultMemoryLimitMiB(1), CProbeLauncher::DefaultMemoryLimitMiB(4)};
        _exit(write(line[1], limits, sizeof limits) == sizeof limits ? 0 : 1);
    }
    close(line[1]);
    std::uint64_t limits[2] = {0, 0};
    EXPECT_EQ(read(line[0], limits, sizeof limits), static_cast<ssize_t>(sizeof limits));
    close(line[0]);
    waitpid(child, nullptr, 0);
    std::uint64_t machineMiB = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE) >> 20;
    if (machineMiB <= 1024) {
        GTEST_SKIP() << "the machine has no more than the group";
    }
    EXPECT_EQ(limits[0], 1024U);
    EXPECT_EQ(limits[1], 256U);
}

}  // namespace

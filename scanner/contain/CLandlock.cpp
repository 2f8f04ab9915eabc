/*
 * Builds Landlock rulesets with direct system calls and puts the calling process under them.
 * Handling a right in a ruleset denies it everywhere, and the rules added afterwards only give it
 * back beneath chosen files or folders. Restrict runs the whole sequence: Ruleset picks what is
 * handled from the ABI and the parts, AllowFiles or AllowWritingOutsideGroups adds the rules, then
 * the process gives up new privileges and enters the domain. Errors travel as errno values, and
 * the first one stops the later steps.
 */
#include "scanner/contain/CLandlock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scanner/contain/SInitRequest.h"

namespace {

#ifndef SYS_landlock_create_ruleset
constexpr long SYS_landlock_create_ruleset = 444;
constexpr long SYS_landlock_add_rule = 445;
constexpr long SYS_landlock_restrict_self = 446;
#endif

constexpr unsigned kCreateRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

// File system rights, by the ABI that brought them.
constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kMakeBlock = 1ULL << 11;
// Bits 0 to 12, 0x1FFF.
constexpr std::uint64_t kAbi1Rights = (1ULL << 13) - 1;  // execute .. make symbolic link
constexpr std::uint64_t kRefer = 1ULL << 13;             // ABI 2
constexpr std::uint64_t kTruncate = 1ULL << 14;          // ABI 3
// ABI 4: TCP ports.
constexpr std::uint64_t kBindTcp = 1ULL << 0;
constexpr std::uint64_t kConnectTcp = 1ULL << 1;
// ABI 6: scopes.
constexpr std::uint64_t kScopeAbstractSocket = 1ULL << 0;
constexpr std::uint64_t kScopeSignal = 1ULL << 1;

// The ruleset's attributes as ABI 6 has them; an older ABI takes a prefix.
struct SRulesetAttr {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;
    std::uint64_t scoped;
};

// Packed as the kernel declares it, 8 + 4 = 12 bytes; the call that takes it is given no size.
struct __attribute__((packed)) SPathBeneathAttr {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
};

// The kernel refuses a ruleset with a right it doesn't know, so each is added only from its own
// ABI on: 0x1FFF for ABI 1, 0x3FFF for 2, 0x7FFF from 3.
std::uint64_t HandledFileRights(int abi)
{
    return kAbi1Rights | (abi >= 2 ? kRefer : 0) | (abi >= 3 ? kTruncate : 0);
}

// `rights` must lie within what the ruleset handles, or the kernel answers EINVAL.
int AddRule(int ruleset, int fd, std::uint64_t rights)
{
    SPathBeneathAttr rule{rights, fd};
    return syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0) == 0 ? 0 : errno;
}

// Calls `add` with `path` opened; a path that does not exist is left out.
template <typename Add>
int WithPath(const char* path, Add add)
{
    int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? 0 : errno;
    }
    // The result is held before close can change errno; the rule outlives the descriptor.
    int error = add(fd);
    close(fd);
    return error;
}

int AllowFiles(int ruleset, int abi, const std::vector<std::string>& writable)
{
    // Rights add up along a path, so this read-only rule on the root still lets the rules below
    // grant more.
    int error = WithPath("/", [&](int fd) { return CLandlock::AllowBeneath(ruleset, abi, fd, false); });
    for (const std::string& folder : writable) {
        error = error != 0
                    ? error
                    : WithPath(folder.c_str(), [&](int fd) { return CLandlock::AllowBeneath(ruleset, abi, fd, true); });
    }
    for (const std::string& sink : CLandlock::Sinks()) {
        error = error != 0 ? error
                           : WithPath(sink.c_str(), [&](int fd) { return CLandlock::AllowDevice(ruleset, abi, fd); });
    }
    return error;
}

// Where the control groups' hierarchies are mounted.
constexpr const char* kGroupsRoot = "/sys/fs/cgroup";

// Allows writing files beneath every entry of the folder `folder` but the
// one named `kept`.
int AllowWritingBeside(int ruleset, const std::string& folder, const std::string& kept)
{
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        return errno == ENOENT ? 0 : errno;
    }
    int error = 0;
    for (dirent* entry; error == 0 && (entry = readdir(listing)) != nullptr;) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 || kept == entry->d_name) {
            continue;
        }
        // For the root the prefix is empty, giving "/etc" rather than "//etc".
        const std::string path = (folder == "/" ? "" : folder) + "/" + entry->d_name;
        error = WithPath(path.c_str(), [&](int fd) { return AddRule(ruleset, fd, kWriteFile); });
    }
    closedir(listing);
    return error;
}

}  // namespace

// A rule can't take away what one higher up grants, so nothing on the way to the hierarchies gets
// a rule, only its neighbours. The passes are "/" without "sys", "/sys" without "fs", and
// "/sys/fs" without "cgroup". Only entries present at the time are covered.
int CLandlock::AllowWritingOutsideGroups(int ruleset)
{
    const std::string root = kGroupsRoot;
    int error = 0;
    for (size_t next = root.find('/', 1); error == 0; next = root.find('/', next + 1)) {
        const size_t start = root.rfind('/', next == std::string::npos ? root.size() - 1 : next - 1);
        const std::string folder = start == 0 ? "/" : root.substr(0, start);
        const std::string kept =
            root.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
        error = AllowWritingBeside(ruleset, folder, kept);
        // Must stop here: npos + 1 wraps to 0 and the search would start over.
        if (next == std::string::npos) {
            break;
        }
    }
    return error;
}

int CLandlock::Abi()
{
    long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

// The files part wins over the groups part when both are set. The size passed grows with the ABI:
// 8 bytes below 4, 16 for 4 and 5, 24 from 6.
int CLandlock::Ruleset(int abi, int parts)
{
    SRulesetAttr attributes{};
    size_t size = offsetof(SRulesetAttr, handledAccessNet);
    attributes.handledAccessFs = (parts & SInitRequest::kLandlockFiles)    ? HandledFileRights(abi)
                                 : (parts & SInitRequest::kLandlockGroups) ? kWriteFile
                                                                           : 0;
    if (abi >= 4) {
        size = offsetof(SRulesetAttr, scoped);
        // No port rule is ever added here, so handling these denies every TCP bind and connect.
        attributes.handledAccessNet = (parts & SInitRequest::kLandlockNetwork) ? kBindTcp | kConnectTcp : 0;
    }
    if (abi >= 6) {
        size = sizeof attributes;
        attributes.scoped = ((parts & SInitRequest::kLandlockSockets) ? kScopeAbstractSocket : 0) |
                            ((parts & SInitRequest::kLandlockSignals) ? kScopeSignal : 0);
    }
    if (attributes.handledAccessFs == 0 && attributes.handledAccessNet == 0 && attributes.scoped == 0) {
        // Reached also when the ABI is too old for the parts asked, such as the network part alone
        // on ABI 3; the kernel refuses an empty ruleset.
        attributes.handledAccessFs = kMakeBlock;  // a domain needs something to handle
    }
    long ruleset = syscall(SYS_landlock_create_ruleset, &attributes, size, 0);
    return ruleset >= 0 ? static_cast<int>(ruleset) : -errno;
}

int CLandlock::AllowBeneath(int ruleset, int abi, int folderFd, bool write)
{
    // `abi` must be the one the ruleset was made with, so that the rights granted are among those
    // handled.
    return AddRule(ruleset, folderFd, write ? HandledFileRights(abi) : kExecute | kReadFile | kReadDir);
}

int CLandlock::AllowDevice(int ruleset, int abi, int deviceFd)
{
    // Only rights that apply to a file: the kernel refuses folder rights, such as reading a
    // folder, on anything else.
    return AddRule(ruleset, deviceFd, kReadFile | kWriteFile | (abi >= 3 ? kTruncate : 0));
}

const std::vector<std::string>& CLandlock::Sinks()
{
    static const std::vector<std::string> sinks{"/dev/null", "/dev/zero", "/dev/full"};
    return sinks;
}

int CLandlock::Restrict(int abi, int parts, const std::vector<std::string>& writable)
{
    int ruleset = Ruleset(abi, parts);
    if (ruleset < 0) {
        return -ruleset;
    }
    int error = (parts & SInitRequest::kLandlockFiles)    ? AllowFiles(ruleset, abi, writable)
                : (parts & SInitRequest::kLandlockGroups) ? AllowWritingOutsideGroups(ruleset)
                                                          : 0;
    // Comes after the rules, since it can't be undone, and before the restriction, which an
    // unprivileged process is otherwise refused.
    if (error == 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = errno;
    }
    if (error == 0 && syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
        error = errno;
    }
    close(ruleset);
    return error;
}

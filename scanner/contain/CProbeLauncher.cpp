#include "scanner/contain/CProbeLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <iterator>
#include <optional>
#include <system_error>

#include "scanner/contain/CCloneSpawn.h"
#include "scanner/contain/CDirectStart.h"
#include "scanner/contain/CLandlock.h"
#include "scanner/contain/CNamespaceSetup.h"
#include "scanner/contain/CProcessTree.h"

namespace {

using EStep = SInitReport::EStep;
using ERole = SInitRequest::ERole;
using EProcesses = SContainment::EProcesses;

// Where the launcher keeps its own descriptors: above those the child
// start places.
constexpr int kHighFd = 10;
// Where the init finds the scan's namespaces.
constexpr int kInitUserFd = 4;
constexpr int kInitNetFd = 5;
// The numbers of the scan's namespaces for CDirectStart's joiners, one per
// set of descriptors of any launcher.
std::atomic<std::uint64_t> gJoiners{0};
// What an isolated probe without the system call filter can still reach.
constexpr const char* kUnfiltered = "the probes can reach unix sockets outside them and the kernel's keyrings";

int KeepHigh(int fd)
{
    if (fd < 0) {
        return -1;
    }
    int high = fcntl(fd, F_DUPFD_CLOEXEC, kHighFd);
    int error = errno;
    close(fd);
    errno = error;
    return high;
}

void CloseFd(int* fd)
{
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

void ReapPid(pid_t pid, int* status = nullptr)
{
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

std::string Describe(const SInitReport& report)
{
    return std::string(SInitReport::Describe(report.step)) + ": " + strerror(report.error);
}

// The first report that tells of a failure, else the last one; none when the
// pipe ended without a report.
std::optional<SInitReport> ReadReports(int fd)
{
    std::optional<SInitReport> told;
    SInitReport report;
    ssize_t size;
    while ((size = read(fd, &report, sizeof report)) != 0) {
        if (size < 0 && errno == EINTR) {
            continue;
        }
        if (size != static_cast<ssize_t>(sizeof report)) {
            return SInitReport{EStep::Fork, EPROTO};
        }
        if (!told || told->step == EStep::Ready) {
            told = report;
        }
    }
    return told;
}

// The init where an installation puts it (its libexec folder, relative to
// the running program's), else beside the running program (the build tree).
std::string DefaultInit()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    std::filesystem::path installed = folder / ZOQ_INIT_FROM_BIN / "zoqiinit";
    return (access(installed.c_str(), X_OK) == 0 ? installed : folder / "zoqiinit").lexically_normal().string();
}

// A fresh folder for the trial probes, under `base` or the temporary folder.
std::string MakeTrialScratch(const std::filesystem::path& base, std::string* error)
{
    std::error_code ignored;
    std::filesystem::path parent = base.empty() ? std::filesystem::temp_directory_path(ignored) : base;
    std::string pattern = std::filesystem::absolute(parent / "zoqiscan-trial-XXXXXX", ignored).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        *error = "cannot make a scratch folder in " + parent.string() + ": " + strerror(errno);
        return std::string();
    }
    return pattern;
}

// Whether `path` is `folder` or lies beneath it (both absolute and normal).
bool Beneath(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/");
}

std::string Resolved(const std::string& path)
{
    char resolved[PATH_MAX];
    return !path.empty() && realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string AbsoluteFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::string path = std::filesystem::absolute(folder, ignored).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Variables that would lead a probe with a private home back to the user's
// own folders or session.
constexpr const char* kSessionVariables[] = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                             "XDG_DATA_HOME",   "XDG_STATE_HOME",  "DBUS_SESSION_BUS_ADDRESS"};

bool IsVariable(const char* entry, const char* name)
{
    size_t length = strlen(name);
    return strncmp(entry, name, length) == 0 && entry[length] == '=';
}

// A program's command line and environment as the start takes them.
struct SProgramLine {
    std::vector<std::string> changed;  // the environment entries made here
    std::vector<char*> argv;
    std::vector<char*> envp;

    SProgramLine(const std::vector<std::string>& arguments, const std::string& privateHome)
    {
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        if (privateHome.empty()) {
            return;
        }
        changed = {"HOME=" + privateHome + "/home", "TMPDIR=" + privateHome + "/tmp"};
        for (std::string& entry : changed) {
            envp.push_back(entry.data());
        }
        for (char** entry = environ; *entry != nullptr; ++entry) {
            bool dropped = IsVariable(*entry, "HOME") || IsVariable(*entry, "TMPDIR");
            for (const char* name : kSessionVariables) {
                dropped = dropped || IsVariable(*entry, name);
            }
            if (!dropped) {
                envp.push_back(*entry);
            }
        }
        envp.push_back(nullptr);
    }

    char* const* Environment() const { return envp.empty() ? environ : envp.data(); }
};

// A private, empty HOME and TMPDIR in the scratch folder.
bool MakePrivateHome(const std::string& scratch)
{
    for (const char* folder : {"/home", "/tmp"}) {
        if (mkdir((scratch + folder).c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

}  // namespace

CProbeLauncher::~CProbeLauncher()
{
    CloseScanNamespaces();
    CloseFd(&nullFd);
    CloseFd(&landlockFd);
}

std::uint64_t CProbeLauncher::DefaultMemoryLimitMiB(unsigned jobs)
{
    if (kSanitizedBuild) {
        return 0;
    }
    std::uint64_t pages = static_cast<std::uint64_t>(std::max(sysconf(_SC_PHYS_PAGES), 0L));
    std::uint64_t pageSize = static_cast<std::uint64_t>(std::max(sysconf(_SC_PAGE_SIZE), 0L));
    std::uint64_t memory = pages * pageSize;
    std::uint64_t own = CScanGroup::OwnMemoryLimitBytes();
    memory = own > 0 ? std::min(memory, own) : memory;
    std::uint64_t share = memory / (1ULL << 20) / std::max(jobs, 1U);
    return std::min<std::uint64_t>(share, 4096);
}

bool CProbeLauncher::Prepare(const SLaunchOptions& options, SContainment* containment, std::string* error)
{
    CloseScanNamespaces();
    held = SContainment();
    prepared = false;
    init = options.initProgram.empty() ? DefaultInit() : options.initProgram.string();
    bool withInit = options.containment != SLaunchOptions::EContainment::None;
    if (withInit && access(init.c_str(), X_OK) != 0) {
        *error = "cannot run the probes' init " + init + ": " + strerror(errno);
        return false;
    }
    // The probes' PID 1 shares the scanner's memory (CDirectStart), and the
    // scanner holds the files every probe writes its result to: neither may
    // be traced or read by the probes, which run as the same user.
    if (prctl(PR_SET_DUMPABLE, 0) != 0) {
        *error = std::string("cannot keep the scanner from being traced: ") + strerror(errno);
        return false;
    }
    isolate = options.isolate;
    TakeFolders(options);
    if (nullFd < 0 && (nullFd = KeepHigh(open("/dev/null", O_RDWR | O_CLOEXEC))) < 0) {
        *error = std::string("cannot open /dev/null: ") + strerror(errno);
        return false;
    }
    landlockAbi = CLandlock::Abi();
    // An address-sanitized probe reserves far more than any data limit.
    memoryLimitMiB = kSanitizedBuild ? 0 : options.memoryLimitMiB;
    OpenGroups();
    if (!withInit) {
        return PrepareNone(options, containment, error);
    }
    std::string scratch = MakeTrialScratch(options.scratchBase, error);
    if (scratch.empty()) {
        return false;
    }
    std::string refusal;
    bool ready =
        options.containment != SLaunchOptions::EContainment::Subreaper && PrepareNamespaces(options, scratch, &refusal);
    if (!ready && options.containment == SLaunchOptions::EContainment::Namespace) {
        *error = "the probes cannot have namespaces of their own here (" + refusal +
                 "); --containment subreaper runs them without";
    } else if (!ready) {
        ready = PrepareSubreaper(options, scratch, error);
        if (ready && !refusal.empty()) {
            held.shortfalls.insert(held.shortfalls.begin(),
                                   "each probe runs under a subreaper, as namespaces are refused (" + refusal + ")");
        }
    }
    if (ready) {
        TryGroups(scratch);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    ready = ready && HeldInFull(options, error);
    if (!ready) {
        CloseScanNamespaces();
        init.clear();
    }
    prepared = ready;
    held.memory = MemoryHeld();
    *containment = held;
    return ready;
}

// The probes' control groups, where the memory is bounded and the system
// gives them; else each probe's data limit holds alone.
void CProbeLauncher::OpenGroups()
{
    std::string why;
    if (memoryLimitMiB == 0 || !scanGroup.Open(memoryLimitMiB << 20, &why)) {
        scanGroup.Close();
    }
}

// A trial probe in a control group, as each probe will run (in every mode):
// where it cannot enter one (a security module may refuse it), the probes go
// without. The trial's group is kept for the first probe.
void CProbeLauncher::TryGroups(const std::string& scratch)
{
    CProbeGroup group;
    std::string ignored;
    if (scanGroup.Holds() && (!MakeGroup(&group, &ignored) || !TryInGroup(scratch, group))) {
        group = CProbeGroup();
        scanGroup.Close();
    }
    GiveBackGroup(std::move(group));
}

bool CProbeLauncher::TryInGroup(const std::string& scratch, const CProbeGroup& group) const
{
    if (held.processes != EProcesses::None) {
        return TryProbe(scratch, group).step == EStep::Ready;
    }
    std::string ignored;
    pid_t pid = StartPlain({"/", "trial"}, SProbeStreams(), group, true, &ignored);
    int status = 0;
    if (pid > 0) {
        ReapPid(pid, &status);
    }
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SContainment::EMemory CProbeLauncher::MemoryHeld() const
{
    using EMemory = SContainment::EMemory;
    return memoryLimitMiB == 0 ? EMemory::None : scanGroup.Holds() ? EMemory::Group : EMemory::Process;
}

bool CProbeLauncher::MakeGroup(CProbeGroup* group, std::string* error) const
{
    *group = scanGroup.Holds() ? scanGroup.MakeProbe(error) : CProbeGroup();
    return !scanGroup.Holds() || group->Holds();
}

// Where the probes' scratch folders lie, the folder the prepared mount
// namespace keeps writable; what must stay visible in it; the working
// folder the probes are given there.
void CProbeLauncher::TakeFolders(const SLaunchOptions& options)
{
    scratchBase = options.scratchBase.empty() ? std::string() : AbsoluteFolder(options.scratchBase);
    resolvedScratchBase = Resolved(scratchBase);
    // Only what the private folders would hide is kept in view (a scanned
    // /tmp itself is not: its plug-ins are hidden, and each one's probe
    // makes namespaces of its own).
    visible.clear();
    visibleAsGiven.clear();
    for (const std::string& path : options.visible) {
        if (std::string hidden = CNamespaceSetup::HiddenPath(AbsoluteFolder(path), resolvedScratchBase);
            !hidden.empty()) {
            visible.push_back(hidden);
            visibleAsGiven.push_back(AbsoluteFolder(path));
        }
    }
    std::error_code ignored;
    workingFolder = std::filesystem::current_path(ignored).string();
}

bool CProbeLauncher::PrepareNone(const SLaunchOptions& options, SContainment* containment, std::string* error)
{
    Reset(options, EProcesses::None);
    TryGroups(std::string());
    if (options.isolate) {
        held.shortfalls.push_back("with --containment none the probes are not isolated");
    }
    prepared = HeldInFull(options, error);
    held.memory = MemoryHeld();
    *containment = held;
    return prepared;
}

bool CProbeLauncher::HeldInFull(const SLaunchOptions& options, std::string* error) const
{
    if (!options.isolate || !options.requireIsolation || held.shortfalls.empty()) {
        return true;
    }
    std::string missing;
    for (const std::string& shortfall : held.shortfalls) {
        missing += (missing.empty() ? "" : "; ") + shortfall;
    }
    *error = "--isolate cannot be had in full: " + missing;
    return false;
}

bool CProbeLauncher::PrepareNamespaces(const SLaunchOptions& options, const std::string& scratch, std::string* refusal)
{
    // Root needs no user namespace for the others; should root be refused
    // them all the same (no CAP_SYS_ADMIN), one may still help.
    std::vector<bool> userTries = geteuid() == 0 ? std::vector<bool>{false, true} : std::vector<bool>{true};
    for (bool user : userTries) {
        Reset(options, EProcesses::Namespace);
        SetLandlock(options, true);
        SInitReport report;
        if (OpenScanNamespaces(user, &report)) {
            report = OpenRules();
        }
        if (report.step == EStep::Ready) {
            report = TryUntilReady(scratch);
        }
        if (report.step == EStep::Ready) {
            return true;
        }
        *refusal = Describe(report);
    }
    CloseScanNamespaces();
    return false;
}

bool CProbeLauncher::PrepareSubreaper(const SLaunchOptions& options, const std::string& scratch, std::string* error)
{
    Reset(options, EProcesses::Subreaper);
    if (options.isolate) {
        held.shortfalls.push_back("without namespaces the probes share the scanner's network, IPC and mounts, and "
                                  "its /tmp and /dev/shm");
    }
    SetLandlock(options, false);
    SInitReport report = OpenRules();
    report = report.step == EStep::Ready ? TryUntilReady(scratch) : report;
    if (report.step != EStep::Ready) {
        *error = "the probes cannot be started: " + Describe(report);
        return false;
    }
    return true;
}

void CProbeLauncher::Reset(const SLaunchOptions& options, EProcesses processes)
{
    CloseScanNamespaces();
    held = SContainment();
    held.processes = processes;
    probeRequest = SInitRequest();
    probeRequest.namespaces = processes == EProcesses::Namespace;
    probeRequest.readOnlyFiles = probeRequest.ipc = options.isolate && probeRequest.namespaces;
    probeRequest.privateHome = options.isolate;
    probeRequest.dataLimitBytes = memoryLimitMiB << 20;
    probeRequest.fileLimitBytes = options.fileSizeLimitBytes;
    if (options.isolate && processes != EProcesses::None) {
        SetFilter();
    }
}

// Every isolated probe's system call filter, built on the first Prepare.
void CProbeLauncher::SetFilter()
{
    std::string error;
    if (syscallFilter.Program() == nullptr && !syscallFilter.Build(&error)) {
        held.shortfalls.push_back(std::string(kUnfiltered) + " (" + error + ")");
        return;
    }
    probeRequest.syscallFilter = syscallFilter.Instructions();
    held.syscalls = SContainment::ESyscalls::Filtered;
}

SInitReport CProbeLauncher::TryUntilReady(const std::string& scratch)
{
    SInitReport report = TryProbe(scratch);
    while (report.step != EStep::Ready && DropLayer(report.step, report.error)) {
        report = TryProbe(scratch);
    }
    return report;
}

void CProbeLauncher::SetLandlock(const SLaunchOptions& options, bool namespaces)
{
    int parts = 0;
    if (options.isolate) {
        parts = SInitRequest::kLandlockFiles | (landlockAbi >= 4 ? SInitRequest::kLandlockNetwork : 0) |
                (landlockAbi >= 6 ? SInitRequest::kLandlockSockets | SInitRequest::kLandlockSignals : 0);
    } else {
        parts = SInitRequest::kLandlockGroups;
        if (!namespaces && landlockAbi >= 6) {
            parts |= SInitRequest::kLandlockSignals;  // what a PID namespace would give
        }
    }
    // Every contained probe has a domain of its own, which no ptrace and no
    // /proc/PID/mem leaves, whatever parts it has.
    probeRequest.landlockAbi = landlockAbi;
    probeRequest.landlockParts = parts;
    CloseFd(&landlockFd);
    if (landlockAbi > 0) {
        held.landlockAbi = landlockAbi;
        if (!(parts & SInitRequest::kLandlockFiles)) {
            landlockFd = KeepHigh(CLandlock::Ruleset(landlockAbi, parts));
            // Should the rules beside the groups not be had, the probes keep
            // a domain of their own without them.
            if (landlockFd >= 0 && (parts & SInitRequest::kLandlockGroups) &&
                CLandlock::AllowWritingOutsideGroups(landlockFd) != 0) {
                CloseFd(&landlockFd);
                probeRequest.landlockParts = parts & ~SInitRequest::kLandlockGroups;
                landlockFd = KeepHigh(CLandlock::Ruleset(landlockAbi, probeRequest.landlockParts));
            }
        }
    }
    if (probeRequest.readOnlyFiles || (parts & SInitRequest::kLandlockFiles)) {
        held.files = SContainment::EFiles::ReadOnly;
    }
}

bool CProbeLauncher::DropLayer(EStep step, int error)
{
    std::string why = " (" + std::string(strerror(error)) + ")";
    if (step == EStep::NetNamespace && probeRequest.netFd >= 0) {
        CloseFd(&netFd);
        joiner = ++gJoiners;
        probeRequest.netFd = -1;
        held.network = SContainment::ENetwork::Shared;
        held.shortfalls.push_back("the probes share the scanner's network" + why);
    } else if (step == EStep::ProbeNamespaces && probeRequest.ipc) {
        probeRequest.ipc = false;
        held.shortfalls.push_back("the probes share the scanner's IPC namespace" + why);
    } else if ((step == EStep::ProbeNamespaces || step == EStep::ReadOnlyFiles) && probeRequest.readOnlyFiles) {
        probeRequest.readOnlyFiles = false;
        held.shortfalls.push_back("the file system stays writable, and /tmp and /dev/shm shared" + why);
        held.files = (probeRequest.landlockParts & SInitRequest::kLandlockFiles) ? SContainment::EFiles::ReadOnly
                                                                                 : SContainment::EFiles::Open;
    } else if (step == EStep::SyscallFilter && !probeRequest.syscallFilter.empty()) {
        probeRequest.syscallFilter.clear();
        held.syscalls = SContainment::ESyscalls::Open;
        held.shortfalls.push_back(kUnfiltered + why);
    } else if (step == EStep::Landlock && probeRequest.landlockAbi > 0) {
        probeRequest.landlockAbi = 0;
        probeRequest.landlockParts = 0;
        CloseFd(&landlockFd);
        held.landlockAbi.reset();
        if (isolate || held.processes == EProcesses::Subreaper) {
            held.shortfalls.push_back("the probes run without a Landlock domain" + why);
        }
        if (!probeRequest.readOnlyFiles) {
            held.files = SContainment::EFiles::Open;
        }
    } else {
        return false;
    }
    return true;
}

// The scan's user namespace (with `user`), its network namespace (with
// isolation) and, for isolated probes that Landlock holds to their own
// scratch folder, its prepared PID and mount namespaces. Without the
// network namespace the rest may still hold; without the prepared ones each
// isolated probe makes its own.
bool CProbeLauncher::OpenScanNamespaces(bool user, SInitReport* report)
{
    bool net = isolate;
    for (bool prepare = Prepares();;) {
        if (!user && !net && !prepare) {
            return true;
        }
        if (HoldScanNamespaces(user, net, prepare, report)) {
            return true;
        }
        if (net && report->step == EStep::NetNamespace) {
            net = false;
            held.network = SContainment::ENetwork::Shared;
            held.shortfalls.push_back("the probes share the scanner's network (" +
                                      std::string(strerror(report->error)) + ")");
        } else if (prepare) {
            prepare = false;
        } else {
            return false;
        }
    }
}

// The prepared mount namespace shows the folder of the probes' scratch
// folders to every probe; beneath a private folder, which every probe may
// write, Landlock could not keep each to its own. Its /proc numbers the
// processes as the scan's PID namespace does, where a probe's own pid names
// another process: a sanitized probe's leak checker, which reads its
// threads there, could not run.
bool CProbeLauncher::Prepares() const
{
    return probeRequest.readOnlyFiles && (probeRequest.landlockParts & SInitRequest::kLandlockFiles) &&
           !scratchBase.empty() && !CNamespaceSetup::UnderPrivateFolder(scratchBase) && !kSanitizedBuild;
}

// The folders every probe's Landlock ruleset lets it write: in the prepared
// mount namespace its private /tmp and /dev/shm, reached through the holder.
SInitReport CProbeLauncher::OpenRules()
{
    if (probeRequest.landlockAbi == 0 || !(probeRequest.landlockParts & SInitRequest::kLandlockFiles)) {
        return SInitReport{};
    }
    std::vector<std::string> writable;
    if (mountFd >= 0) {
        std::string root = "/proc/" + std::to_string(holder) + "/root";
        writable = {root + "/tmp", root + "/dev/shm"};
    }
    int error = probeRules.Open(probeRequest.landlockAbi, probeRequest.landlockParts, writable);
    return error == 0 ? SInitReport{} : SInitReport{EStep::Landlock, error};
}
bool CProbeLauncher::HoldScanNamespaces(bool user, bool net, bool prepare, SInitReport* report)
{
    CloseScanNamespaces();
    SInitRequest hold;
    hold.role = ERole::Hold;
    hold.newUser = user;
    hold.newNet = net;
    if (prepare) {
        hold.prepared = hold.readOnlyFiles = true;
        hold.scratch = scratchBase;
        hold.program = visibleAsGiven;  // links on their way are made again
        hold.dataLimitBytes = probeRequest.dataLimitBytes;
        hold.ipc = probeRequest.ipc;
    }
    pid_t holderPid = Launch(hold, report);
    if (holderPid < 0) {
        return false;
    }
    std::string folder = "/proc/" + std::to_string(holderPid) + "/ns/";
    struct {
        bool wanted;
        const char* name;
        int* fd;
        EStep step;
    } namespaces[] = {{user, "user", &userFd, EStep::UserNamespace},
                      {net, "net", &netFd, EStep::NetNamespace},
                      {prepare && hold.ipc, "ipc", &ipcFd, EStep::ProbeNamespaces},
                      {prepare, "pid_for_children", &pidFd, EStep::ProbeNamespaces},
                      {prepare, "mnt", &mountFd, EStep::ReadOnlyFiles}};
    for (const auto& space : namespaces) {
        if (report->step == EStep::Ready && space.wanted &&
            (*space.fd = KeepHigh(open((folder + space.name).c_str(), O_RDONLY | O_CLOEXEC))) < 0) {
            *report = SInitReport{space.step, errno};
        }
    }
    if (prepare && report->step == EStep::Ready) {
        holder = holderPid;  // the prepared namespaces last as long as it
    } else {
        kill(holderPid, SIGKILL);
        ReapPid(holderPid);
    }
    probeRequest.userFd = userFd >= 0 ? kInitUserFd : -1;
    probeRequest.netFd = netFd >= 0 ? kInitNetFd : -1;
    held.network = netFd >= 0 ? SContainment::ENetwork::None : SContainment::ENetwork::Shared;
    return report->step == EStep::Ready;
}
SInitReport CProbeLauncher::TryProbe(const std::string& scratch, const CProbeGroup& group) const
{
    if (StartsDirectly({}, scratch)) {
        SInitReport report;
        SProbeHandle handle = StartDirectly({"/", "trial"}, scratch, SProbeStreams(), true, &report, group);
        long ignored = 0;
        if (handle.Started() && Reap(handle, &ignored) != 0) {
            report = SInitReport{EStep::Fork, ECHILD};
        }
        return report;
    }
    SInitRequest trial = probeRequest;
    trial.role = ERole::Check;
    trial.scratch = scratch;
    SInitReport report;
    pid_t pid = Launch(trial, &report, {}, group);
    if (pid < 0) {
        return report;
    }
    int status = 0;
    ReapPid(pid, &status);
    if (report.step == EStep::Ready && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        report = SInitReport{EStep::Fork, ECHILD};
    }
    return report;
}

void CProbeLauncher::CloseScanNamespaces()
{
    for (int* fd : {&userFd, &netFd, &ipcFd, &pidFd, &mountFd}) {
        CloseFd(fd);
    }
    joiner = ++gJoiners;  // the numbers may name other namespaces from here
    CDirectStart::EndJoiner();
    probeRules.Close();
    if (holder > 0) {
        kill(holder, SIGKILL);
        ReapPid(holder);
        holder = -1;
    }
}

pid_t CProbeLauncher::Launch(const SInitRequest& request, SInitReport* report, const SProbeStreams& streams,
                             const CProbeGroup& group) const
{
    std::vector<std::string> line = request.ToArguments(init);
    std::vector<char*> argv;
    for (std::string& word : line) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0) {
        *report = SInitReport{EStep::Fork, errno};
        return -1;
    }
    CCloneSpawn::SRequest spawn;
    spawn.call = CallOf(init.c_str(), argv.data(), environ, streams, group);
    spawn.fds[0] = reportPipe[1];
    spawn.fds[1] = request.userFd >= 0 ? userFd : -1;
    spawn.fds[2] = request.netFd >= 0 ? netFd : -1;
    spawn.deathSignal = SIGKILL;
    int error = 0;
    pid_t pid = CCloneSpawn::Spawn(spawn, &error);
    close(reportPipe[1]);
    if (pid < 0) {
        *report = SInitReport{EStep::Exec, error};
    } else {
        std::optional<SInitReport> told = ReadReports(reportPipe[0]);
        // A probe's start tells nothing once its program runs; a trial or a
        // holder that ends without a word failed.
        *report = told ? *told : request.role == ERole::Run ? SInitReport{} : SInitReport{EStep::Fork, ECHILD};
    }
    close(reportPipe[0]);
    return pid;
}

SProbeHandle CProbeLauncher::Start(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                                   const SProbeStreams& streams, const CProbeGroup& group, std::string* error) const
{
    SProbeHandle handle;
    handle.processes = held.processes;
    if (!prepared || argv.empty()) {
        *error = !prepared ? "the probes' containment was not prepared" : "no program given";
        return handle;
    }
    if (held.processes == EProcesses::None) {
        handle.pid = StartPlain(argv, streams, group, false, error);
        return handle;
    }
    std::string folder = AbsoluteFolder(scratch);
    if (StartsDirectly(argv, folder)) {
        SInitReport report;
        SProbeHandle direct = StartDirectly(argv, folder, streams, false, &report, group);
        if (!direct.Started()) {
            *error = StartError(argv, report);
        }
        return direct;
    }
    SInitRequest request = probeRequest;
    request.scratch = folder;
    request.program = argv;
    request.dataLimitBytes = group.Holds() ? 0 : request.dataLimitBytes;  // the group bounds it
    SInitReport report;
    pid_t pid = Launch(request, &report, streams, group);
    if (pid > 0 && report.step == EStep::Ready) {
        handle.pid = pid;
        return handle;
    }
    if (pid > 0) {
        ReapPid(pid);
    }
    *error = pid < 0 ? "cannot run the probes' init " + init + ": " + strerror(report.error) : StartError(argv, report);
    return handle;
}

std::string CProbeLauncher::StartError(const std::vector<std::string>& argv, const SInitReport& report)
{
    if (report.step == EStep::Exec) {
        return "cannot run " + argv[0] + ": " + strerror(report.error);
    }
    return "cannot start the probe: " + Describe(report);
}

// Whether a contained probe starts directly: always under a subreaper and
// in namespaces without a private file system; with one, where the
// prepared mount namespace serves it: Landlock holds it to its scratch
// folder, which lies in the folder that namespace keeps writable, and
// nothing on its command line lies hidden under the namespace's private
// folders.
bool CProbeLauncher::StartsDirectly(const std::vector<std::string>& argv, const std::string& scratch) const
{
    if (held.processes == EProcesses::None || !probeRequest.readOnlyFiles) {
        return held.processes != EProcesses::None;
    }
    return mountFd >= 0 && probeRequest.landlockAbi > 0 &&
           (probeRequest.landlockParts & SInitRequest::kLandlockFiles) && Beneath(scratch, scratchBase) &&
           !HidesAny(argv);
}

bool CProbeLauncher::HidesAny(const std::vector<std::string>& argv) const
{
    for (const std::string& argument : argv) {
        // What lies below /proc/self is the probe's own (its result files).
        if (argument.empty() || argument[0] != '/' || Beneath(argument, scratchBase) ||
            Beneath(argument, "/proc/self")) {
            continue;
        }
        std::string hidden = HiddenPathOf(argument);
        bool shown = hidden.empty() || std::any_of(visible.begin(), visible.end(), [&](const std::string& path) {
                         return hidden == path || Beneath(hidden, path);
                     });
        if (!shown) {
            return true;
        }
    }
    return false;
}

// CNamespaceSetup::HiddenPath, resolving the folder of `argument` once for
// as long as the calling thread's probes name paths in the same folder (a
// scan's plug-ins lie in few folders; the probe program in one): the
// argument itself then costs one lstat, unless it is a link.
std::string CProbeLauncher::HiddenPathOf(const std::string& argument) const
{
    thread_local std::string folder;
    thread_local std::string resolvedFolder;
    size_t slash = argument.rfind('/');
    std::string name = argument.substr(slash + 1);
    struct stat status;
    if (slash == 0 || name.empty() || name == "." || name == ".." || lstat(argument.c_str(), &status) != 0 ||
        S_ISLNK(status.st_mode)) {
        return CNamespaceSetup::HiddenPath(argument, resolvedScratchBase);
    }
    if (argument.compare(0, slash, folder) != 0 || folder.size() != slash) {
        char resolved[PATH_MAX];
        folder = argument.substr(0, slash);
        resolvedFolder = realpath(folder.c_str(), resolved) != nullptr ? resolved : "";
    }
    if (resolvedFolder.empty()) {
        return CNamespaceSetup::HiddenPath(argument, resolvedScratchBase);
    }
    return CNamespaceSetup::HiddenResolvedPath((resolvedFolder == "/" ? "" : resolvedFolder) + "/" + name,
                                               resolvedScratchBase);
}

SProbeHandle CProbeLauncher::StartDirectly(const std::vector<std::string>& argv, const std::string& scratch,
                                           const SProbeStreams& streams, bool trial, SInitReport* report,
                                           const CProbeGroup& group) const
{
    SProbeHandle handle;
    handle.processes = held.processes;
    if (probeRequest.privateHome && !MakePrivateHome(scratch)) {
        *report = SInitReport{EStep::ReadOnlyFiles, errno};
        return handle;
    }
    SProgramLine line(argv, probeRequest.privateHome ? scratch : std::string());
    CDirectStart::SRequest request;
    request.call = CallOf(line.argv[0], line.argv.data(), line.Environment(), streams, group);
    request.call.trial = trial;
    request.call.dataLimitBytes = group.Holds() ? 0 : probeRequest.dataLimitBytes;  // the group bounds it
    request.call.fileLimitBytes = probeRequest.fileLimitBytes;
    request.userFd = probeRequest.userFd >= 0 ? userFd : -1;
    request.netFd = probeRequest.netFd >= 0 ? netFd : -1;
    bool prepared = probeRequest.readOnlyFiles;  // StartsDirectly saw to it that they serve
    request.ipcFd = prepared ? ipcFd : -1;
    request.pidFd = prepared ? pidFd : -1;
    request.mountFd = prepared ? mountFd : -1;
    request.folder = prepared ? workingFolder.c_str() : nullptr;
    request.ownIpc = probeRequest.ipc && request.ipcFd < 0;
    request.subreaper = held.processes == EProcesses::Subreaper;
    int ownRules = -1;
    if (probeRequest.landlockAbi > 0 && (probeRequest.landlockParts & SInitRequest::kLandlockFiles) &&
        (ownRules = probeRules.Build(scratch)) < 0) {
        *report = SInitReport{EStep::Landlock, -ownRules};
        return handle;
    }
    request.landlockFd = ownRules >= 0 ? ownRules : probeRequest.landlockAbi > 0 ? landlockFd : -1;
    request.syscallFilter = probeRequest.syscallFilter.empty() ? nullptr : syscallFilter.Program();
    request.joiner = joiner;
    handle.pid = CDirectStart::Start(request, &handle.helper, report);
    handle.endFd = handle.pid > 0 ? handle.helper->programFd : -1;
    return handle;
}

void CProbeLauncher::Kill(const SProbeHandle& handle)
{
    if (!handle.Started()) {
        return;
    }
    // The subreaper must live while its descendants are found and killed,
    // so that every orphan among them comes back to it and stays in reach.
    if (handle.processes == EProcesses::Subreaper) {
        CProcessTree::KillAllDescendants(handle.pid);
    }
    // Without containment the probe leads a group, which holds what it
    // started but has not moved out.
    kill(handle.processes == EProcesses::None ? -handle.pid : handle.pid, SIGKILL);
}

int CProbeLauncher::Reap(const SProbeHandle& handle, long* maxResidentKiB)
{
    if (handle.helper != nullptr) {
        return CDirectStart::Reap(handle.pid, handle.helper, maxResidentKiB);
    }
    int status = 0;
    rusage usage{};
    while (wait4(handle.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    *maxResidentKiB = usage.ru_maxrss;
    return status;
}

int CProbeLauncher::EndDescriptor(const SProbeHandle& handle)
{
    return handle.endFd >= 0 ? fcntl(handle.endFd, F_DUPFD_CLOEXEC, 0)
                             : static_cast<int>(syscall(SYS_pidfd_open, handle.pid, 0));
}

void CProbeLauncher::Finish(const SProbeHandle& handle)
{
    if (handle.Started() && handle.processes == EProcesses::None) {
        kill(-handle.pid, SIGKILL);
    }
}

pid_t CProbeLauncher::StartPlain(const std::vector<std::string>& argv, const SProbeStreams& streams,
                                 const CProbeGroup& group, bool trial, std::string* error) const
{
    std::vector<char*> words;
    for (const std::string& word : argv) {
        words.push_back(const_cast<char*>(word.c_str()));
    }
    words.push_back(nullptr);
    CCloneSpawn::SRequest spawn;
    spawn.call = CallOf(argv[0].c_str(), words.data(), environ, streams, group);
    spawn.call.trial = trial;
    spawn.call.dataLimitBytes = group.Holds() ? 0 : probeRequest.dataLimitBytes;  // the group bounds it
    spawn.call.fileLimitBytes = probeRequest.fileLimitBytes;
    spawn.deathSignal = SIGKILL;
    spawn.plainSignals = true;
    int spawnError = 0;
    pid_t pid = CCloneSpawn::Spawn(spawn, &spawnError);
    if (pid < 0) {
        *error = "cannot run " + argv[0] + ": " + strerror(spawnError);
    }
    return pid;
}

// What every start hands the program it runs: the command, the streams and
// result files, the control groups; the limits and a trial are the caller's.
SProgramCall CProbeLauncher::CallOf(const char* path, char* const* argv, char* const* envp,
                                    const SProbeStreams& streams, const CProbeGroup& group) const
{
    SProgramCall call;
    call.path = path;
    call.argv = argv;
    call.envp = envp;
    call.nullFd = nullFd;
    call.outputFd = streams.output;
    call.errorFd = streams.error;
    std::copy(std::begin(streams.files), std::end(streams.files), call.files);
    std::copy_n(group.EntryFds(), 2, call.groupFds);
    return call;
}

bool CProbeLauncher::ReachedMemoryLimit(long maxResidentKiB) const
{
    return memoryLimitMiB > 0 &&
           static_cast<std::uint64_t>(std::max(maxResidentKiB, 0L)) * 4 >= memoryLimitMiB * 1024 * 3;
}

#include "scanner/contain/CProbeInit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "scanner/contain/CLandlock.h"
#include "scanner/contain/CNamespaceSetup.h"
#include "scanner/contain/RawChildSteps.h"
#include "scanner/contain/SProbeStreams.h"

namespace {

using EStep = SInitReport::EStep;
using ERole = SInitRequest::ERole;

// The exit code of an init that could not do its part (after a report).
constexpr int kInitFailed = 125;

// Variables that would lead a probe with a private home back to the user's
// own folders or session.
constexpr const char* kSessionVariables[] = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                             "XDG_DATA_HOME",   "XDG_STATE_HOME",  "DBUS_SESSION_BUS_ADDRESS"};

void SetSignalMask(std::initializer_list<int> blocked)
{
    sigset_t mask;
    sigemptyset(&mask);
    for (int signal : blocked) {
        sigaddset(&mask, signal);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// Ends this process as `status` (a wait status) says its probe ended.
[[noreturn]] void EndAs(int status)
{
    if (WIFEXITED(status)) {
        _exit(WEXITSTATUS(status));
    }
    int signal = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    prctl(PR_SET_DUMPABLE, 0);  // the probe's core, if any, was the probe's to leave
    ::signal(signal, SIG_DFL);
    SetSignalMask({});
    raise(signal);
    _exit(128 + signal);
}

pid_t WaitFor(pid_t child, int* status)
{
    pid_t ended;
    while ((ended = waitpid(child, status, 0)) < 0 && errno == EINTR) {
    }
    return ended;
}

// The probe's files are its own to hold: the init that forked it lets them go.
void CloseProbeFiles()
{
    constexpr unsigned kFirst = SProbeStreams::kFirstFileFd;
    syscall(SYS_close_range, kFirst, kFirst + SProbeStreams::kFiles - 1, 0U);
}

}  // namespace

void CProbeInit::Report(const SInitReport& report)
{
    ssize_t ignored = write(SInitReport::kFd, &report, sizeof report);
    (void)ignored;
}

void CProbeInit::FailAt(EStep step, int error)
{
    Report(SInitReport{step, error});
    _exit(kInitFailed);
}

void CProbeInit::Run()
{
    // Out of reach of the probes' ptrace, /proc/PID/mem and /proc/PID/fd
    // from the start, as the probes run as the same user: a probe's init
    // holds its files (SProbeStreams::files) until it forks the program. The
    // holder stays open to the launcher, which takes its namespaces.
    if (request.role != ERole::Hold) {
        prctl(PR_SET_DUMPABLE, 0);
    }
    // What the scanner ignores is no business of its probes; through the
    // kernel's own call, as the C library's refuses the signals it keeps
    // for itself, which exec would pass on ignored.
    rawcall::SKernelAction standard{SIG_DFL, 0, nullptr, 0};
    for (long signal = 1; signal <= 64; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            syscall(SYS_rt_sigaction, signal, &standard, nullptr, sizeof standard.mask);
        }
    }
    if (request.role == ERole::Hold) {
        Hold();
    }
    if (!request.namespaces) {
        FailAt(EStep::ProbeNamespaces, EINVAL);  // a subreaper is the scanner's own helper (CDirectStart)
    }
    RunInNamespaces();
}

void CProbeInit::Hold()
{
    SInitReport report = CNamespaceSetup::CreateScanNamespaces(request.newUser, request.newNet);
    if (report.step == EStep::Ready && request.prepared) {
        HoldPrepared();
    }
    Report(report);
    close(SInitReport::kFd);
    if (report.step != EStep::Ready) {
        _exit(kInitFailed);
    }
    for (;;) {
        pause();  // the launcher takes the namespaces and kills this process
    }
}

void CProbeInit::HoldPrepared()
{
    SInitReport report = CNamespaceSetup::EnterProbeNamespaces(request.readOnlyFiles, request.ipc);
    if (report.step == EStep::Ready && request.readOnlyFiles) {
        report = CNamespaceSetup::MakeFilesReadOnly(request.scratch, request.dataLimitBytes, KeptInView());
    }
    if (report.step != EStep::Ready) {
        FailAt(report.step, report.error);
    }
    // The scan's PID namespace lives as long as its PID 1.
    int parent[2];
    if (pipe2(parent, O_CLOEXEC) != 0) {
        FailAt(EStep::Fork, errno);
    }
    pid_t init = fork();
    if (init < 0) {
        FailAt(EStep::Fork, errno);
    }
    if (init == 0) {
        close(parent[0]);
        BePreparedInit(parent[1]);
    }
    close(parent[1]);
    close(SInitReport::kFd);
    int status = 0;
    WaitFor(init, &status);
    _exit(kInitFailed);
}

void CProbeInit::BePreparedInit(int parentFd)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_DUMPABLE, 0);
    // The parent is outside the namespace, so its death shows only as the
    // pipe losing its reader.
    pollfd parent{parentFd, 0, 0};
    if (poll(&parent, 1, 0) != 0 && (parent.revents & POLLERR)) {
        _exit(kInitFailed);
    }
    if (request.readOnlyFiles) {
        if (int error = CNamespaceSetup::MountOwnProc(true); error != 0) {
            FailAt(EStep::ReadOnlyFiles, error);
        }
    }
    Report(SInitReport{});
    close(SInitReport::kFd);
    for (;;) {
        pause();  // the probes' namespaces are made below this one until the holder is killed
    }
}

void CProbeInit::RunInNamespaces()
{
    SetSignalMask({});
    SInitReport report = CNamespaceSetup::JoinScanNamespaces(request.userFd, request.netFd);
    if (report.step == EStep::Ready) {
        report = CNamespaceSetup::EnterProbeNamespaces(request.readOnlyFiles, request.ipc);
    }
    if (report.step == EStep::Ready && request.readOnlyFiles) {
        report = CNamespaceSetup::MakeFilesReadOnly(request.scratch, request.dataLimitBytes, KeptInView());
    }
    if (report.step != EStep::Ready) {
        FailAt(report.step, report.error);
    }
    if (!MakePrivateHome()) {
        FailAt(EStep::ReadOnlyFiles, errno);
    }
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) {
        FailAt(EStep::Fork, errno);
    }
    pid_t init = fork();
    if (init < 0) {
        FailAt(EStep::Fork, errno);
    }
    if (init == 0) {
        close(status[0]);
        BeNamespaceInit(status[1]);
    }
    close(status[1]);
    close(SInitReport::kFd);
    CloseProbeFiles();
    int initStatus = 0;
    WaitFor(init, &initStatus);
    int probeStatus = 0;
    bool told = read(status[0], &probeStatus, sizeof probeStatus) == static_cast<ssize_t>(sizeof probeStatus);
    EndAs(told ? probeStatus : initStatus);
}

void CProbeInit::BeNamespaceInit(int statusFd)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent is outside the namespace, so its death shows only as the
    // status pipe losing its reader.
    pollfd parent{statusFd, 0, 0};
    if (poll(&parent, 1, 0) != 0 && (parent.revents & POLLERR)) {
        _exit(kInitFailed);
    }
    if (request.readOnlyFiles) {
        CNamespaceSetup::MountOwnProc(
            false);  // without it the probe sees the system's /proc, and can name nothing in it
    }
    pid_t probe = fork();
    if (probe < 0) {
        FailAt(EStep::Fork, errno);
    }
    if (probe == 0) {
        close(statusFd);
        StartProgram();
    }
    close(SInitReport::kFd);
    CloseProbeFiles();
    int status = 0;
    pid_t ended;
    while ((ended = wait(&status)) != probe && !(ended < 0 && errno == ECHILD)) {
    }
    ssize_t ignored = write(statusFd, &status, sizeof status);
    (void)ignored;
    _exit(0);  // and the kernel ends everything left in the namespace
}

// The program, PID 2 under its namespace's init.
void CProbeInit::StartProgram()
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != 1) {
        _exit(kInitFailed);  // the init died before the death signal was set
    }
    SetSignalMask({});
    long failed = rawcall::Limit(RLIMIT_DATA, request.dataLimitBytes);
    failed = failed < 0 ? failed : rawcall::Limit(RLIMIT_FSIZE, request.fileLimitBytes);
    failed = failed < 0 ? failed : rawcall::DropCapabilities();
    if (failed < 0) {
        FailAt(EStep::Limits, static_cast<int>(-failed));
    }
    SetProgramEnvironment();
    if (request.landlockAbi > 0) {
        std::vector<std::string> writable{request.scratch};
        if (request.readOnlyFiles) {
            writable.insert(writable.end(), {"/tmp", "/dev/shm"});  // the private ones
        }
        if (int error = CLandlock::Restrict(request.landlockAbi, request.landlockParts, writable); error != 0) {
            FailAt(EStep::Landlock, error);
        }
    }
    if (!request.syscallFilter.empty()) {
        sock_fprog program{static_cast<unsigned short>(request.syscallFilter.size()), request.syscallFilter.data()};
        if (long failed = rawcall::LoadFilter(&program); failed < 0) {
            FailAt(EStep::SyscallFilter, static_cast<int>(-failed));
        }
    }
    constexpr unsigned kAfterFiles = SProbeStreams::kFirstFileFd + SProbeStreams::kFiles;
    syscall(SYS_close_range, SInitReport::kFd + 1, SProbeStreams::kFirstFileFd - 1, 0U);
    syscall(SYS_close_range, kAfterFiles, ~0U, 0U);
    fcntl(SInitReport::kFd, F_SETFD, FD_CLOEXEC);
    if (request.role == ERole::Check || request.program.empty()) {
        Report(SInitReport{});
        _exit(0);
    }
    std::vector<char*> argv;
    for (std::string& argument : request.program) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    FailAt(EStep::Exec, errno);
}

// What a read-only file system keeps in view below its private folders:
// the paths the request names, and the folders where the probe's loader
// looks for libraries (its environment is the init's, but HOME and TMPDIR).
std::vector<std::string> CProbeInit::KeptInView() const
{
    std::vector<std::string> paths = request.program;
    std::vector<std::string> libraries = CNamespaceSetup::LibraryFolders(getenv("LD_LIBRARY_PATH"));
    paths.insert(paths.end(), libraries.begin(), libraries.end());
    return paths;
}

bool CProbeInit::MakePrivateHome() const
{
    if (!request.privateHome) {
        return true;
    }
    for (const char* folder : {"/home", "/tmp"}) {
        if (mkdir((request.scratch + folder).c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

void CProbeInit::SetProgramEnvironment() const
{
    if (!request.privateHome) {
        return;
    }
    setenv("HOME", (request.scratch + "/home").c_str(), 1);
    setenv("TMPDIR", (request.scratch + "/tmp").c_str(), 1);
    for (const char* name : kSessionVariables) {
        unsetenv(name);
    }
}
